gf_test(mpq_recipe_tests SOURCES recipe_test.cpp DEPS gf_mpq)
gf_test(mpq_sector_compress_tests SOURCES sector_compress_test.cpp DEPS gf_mpq ZLIB::ZLIB gf_stormlib)
gf_test(mpq_writer_tests THREADS SOURCES writer_test.cpp writer_stream_test.cpp allocation_meter.cpp DEPS gf_mpq gf_stormlib)
