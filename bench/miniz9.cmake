add_executable(miniz9_bench ${CMAKE_CURRENT_SOURCE_DIR}/miniz9_bench.cpp)
target_link_libraries(miniz9_bench PRIVATE gf_mpq benchmark::benchmark)
target_compile_definitions(miniz9_bench PRIVATE
  GF_MINIZ9_VECTORS="${CMAKE_SOURCE_DIR}/tests/mpq/data/miniz9"
  GF_MINIZ9_ORACLE_DEFAULT="/tmp/oracle/target/release/miniz9-oracle")
