gf_test(mpq_crypt_tests SOURCES crypt_test.cpp DEPS gf_mpq gf_stormlib)
gf_test(mpq_reader_tests SOURCES reader_test.cpp allocation_meter.cpp DEPS gf_mpq gf_stormlib ZLIB::ZLIB)
