# The download benchmark serves its file with the tests' local HTTP server.
if(TARGET gf_test_support)
  add_executable(download_bench ${CMAKE_CURRENT_SOURCE_DIR}/download_bench.cpp)
  target_link_libraries(download_bench PRIVATE gf_source gf_test_support benchmark::benchmark)
  target_compile_definitions(download_bench PRIVATE GF_SOURCE_DIR_DEFAULT="${CMAKE_SOURCE_DIR}")
endif()
