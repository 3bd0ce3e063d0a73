# gf_core_pch: the standard headers that the core's sources include most, compiled once;
# every module library (gf_module) reuses it. Parsing these headers was about half of each
# source file's compile. -Winvalid-pch turns a header that a module cannot use into an
# error.
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/gf_core_pch.cpp CONTENT "// The core's precompiled header.\n")
add_library(gf_core_pch OBJECT ${CMAKE_CURRENT_BINARY_DIR}/gf_core_pch.cpp)
target_compile_options(gf_core_pch PUBLIC -Winvalid-pch)
target_precompile_headers(gf_core_pch PRIVATE
  <algorithm> <array> <cerrno> <cstddef> <cstdint> <cstdio> <cstdlib> <expected> <filesystem>
  <functional> <memory> <optional> <span> <string> <string_view> <system_error> <utility> <vector>)
