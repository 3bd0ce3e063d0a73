add_executable(client335_bench ${CMAKE_CURRENT_SOURCE_DIR}/client335_bench.cpp)
target_link_libraries(client335_bench PRIVATE gf_build_mode gf_mpq gf_test_support gf_stormlib benchmark::benchmark)
