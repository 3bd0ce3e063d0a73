add_executable(build_mpq_bench ${CMAKE_CURRENT_SOURCE_DIR}/build_mpq_bench.cpp)
target_link_libraries(build_mpq_bench PRIVATE gf_mpq gf_common gf_test_support gf_stormlib Threads::Threads)
# The benchmark runs the program itself, as a user would.
target_compile_definitions(build_mpq_bench PRIVATE GF_LAUNCHER="$<TARGET_FILE:glimmerfen-launcher>")
add_dependencies(build_mpq_bench glimmerfen-launcher)
