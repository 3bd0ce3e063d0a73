gf_test(local_source_tests SOURCES local_source_test.cpp transfer_test.cpp DEPS gf_source)
