# cmake -DSOURCE=... -DBINARY=... -DC_COMPILER=... -DCXX_COMPILER=... -P configure_check.cmake
# Configures the fuzz build as the README gives it (GF_FUZZ on, tests and benchmarks off) in
# a fresh folder, with the compiler of the build that runs this. Nothing is compiled. With
# clang the configure must succeed; with another compiler the only error it may report is
# that the fuzz build needs clang, which comes first and lets the rest be read.
file(REMOVE_RECURSE "${BINARY}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${BINARY}" -DGF_FUZZ=ON -DGF_BUILD_TESTS=OFF
          -DGF_BUILD_BENCHMARKS=OFF "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
  RESULT_VARIABLE code
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
file(REMOVE_RECURSE "${BINARY}")
string(REGEX MATCHALL "CMake Error[^\n]*\n[^\n]*\n" errors "${err}")
list(LENGTH errors count)
if(code EQUAL 0 AND count EQUAL 0)
  return()
endif()
if(count EQUAL 1 AND errors MATCHES "GF_FUZZ needs clang")
  return()
endif()
message(FATAL_ERROR "the fuzz build does not configure (exit ${code}):\n${out}\n${err}")
