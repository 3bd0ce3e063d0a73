gf_test(mpq_crypt_tests SOURCES crypt_test.cpp DEPS gf_mpq gf_stormlib)
