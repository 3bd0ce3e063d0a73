gf_test(mpq_recipe_tests SOURCES recipe_test.cpp DEPS gf_mpq)
