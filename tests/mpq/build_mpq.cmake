# The build-mpq command, built from its own sources so that it does not wait
# on the command-line module's library; the argument reader and the output
# streams it shares with the other commands come along.
file(GLOB gf_build_mpq_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/cli/build_mpq_*.cpp)
gf_test(build_mpq_tests
  SOURCES build_mpq_args_test.cpp build_mpq_parts_test.cpp build_mpq_internal_test.cpp build_mpq_resolve_test.cpp
          build_mpq_command_test.cpp
          ${gf_build_mpq_srcs}
          ${CMAKE_SOURCE_DIR}/src/cli/arg_reader.cpp
          ${CMAKE_SOURCE_DIR}/src/cli/cli_output.cpp
          ${CMAKE_SOURCE_DIR}/src/cli/usage_text.cpp
          
  DEPS gf_source gf_mpq gf_catalog gf_config gf_stormlib)
