gf_test(client335_tests SOURCES client335_test.cpp DEPS gf_source gf_stormlib)
