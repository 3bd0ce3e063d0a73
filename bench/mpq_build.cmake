add_executable(mpq_build_bench ${CMAKE_CURRENT_SOURCE_DIR}/mpq_build_bench.cpp)
target_link_libraries(mpq_build_bench PRIVATE gf_mpq gf_test_support gf_stormlib Threads::Threads)
