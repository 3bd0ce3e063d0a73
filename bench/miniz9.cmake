# The reference encoder the benchmark sets ours beside: a program called as
# `TOOL --out FOLDER FILE...` that writes each FILE's level-9 DEFLATE stream into FOLDER.
set(GF_MINIZ9_ORACLE "" CACHE FILEPATH "The reference level-9 DEFLATE tool for miniz9_bench (empty: none)")

add_executable(miniz9_bench ${CMAKE_CURRENT_SOURCE_DIR}/miniz9_bench.cpp)
target_link_libraries(miniz9_bench PRIVATE gf_mpq benchmark::benchmark)
target_compile_definitions(miniz9_bench PRIVATE
  GF_MINIZ9_VECTORS="${CMAKE_SOURCE_DIR}/tests/mpq/data/miniz9"
  GF_MINIZ9_ORACLE_DEFAULT="${GF_MINIZ9_ORACLE}")
