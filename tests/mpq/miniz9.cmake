gf_test(miniz9_tests SOURCES miniz9_test.cpp DEPS gf_mpq ZLIB::ZLIB)
