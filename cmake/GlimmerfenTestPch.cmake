# gf_test_pch: GoogleTest and the standard headers that most tests include, compiled once;
# every test executable (gf_test) reuses this header, which takes a good part off each test
# file's compile. It is made without definitions of its own, which the compiler would ask of
# every user; -Winvalid-pch turns a header that it cannot use into an error. It is declared
# in the top-level folder so that Ninja, which starts ready steps in the order it read them,
# makes it before the libraries and not last, when every test file waits for it.
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/gf_test_pch.cpp CONTENT "// The tests' precompiled header.\n")
add_library(gf_test_pch OBJECT ${CMAKE_CURRENT_BINARY_DIR}/gf_test_pch.cpp)
target_link_libraries(gf_test_pch PUBLIC GTest::gtest)
target_compile_options(gf_test_pch PUBLIC -Winvalid-pch)
target_precompile_headers(gf_test_pch PRIVATE
  <gtest/gtest.h> <algorithm> <cstdint> <expected> <filesystem> <functional> <map> <optional> <set> <span>
  <string> <string_view> <thread> <vector>)
