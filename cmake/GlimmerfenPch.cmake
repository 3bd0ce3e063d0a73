# gf_precompiled_header(NAME HEADERS headers... [LINK targets...])
# An object library NAME that compiles HEADERS once, for other targets to reuse
# (gf_use_precompiled_header). It is made without definitions of its own, which the compiler
# would ask of every user; -Winvalid-pch turns a header that a user cannot use into an error.
# LINK names the libraries whose headers it holds.
function(gf_precompiled_header name)
  cmake_parse_arguments(GF "" "" "HEADERS;LINK" ${ARGN})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled header ${name}.\n")
  add_library(${name} OBJECT ${source})
  target_link_libraries(${name} PUBLIC ${GF_LINK})
  target_compile_options(${name} PUBLIC -Winvalid-pch)
  target_precompile_headers(${name} PRIVATE ${GF_HEADERS})
endfunction()

# gf_use_precompiled_header(TARGET NAME)
# TARGET's sources start from the header NAME compiled once.
function(gf_use_precompiled_header target name)
  target_link_libraries(${target} PRIVATE ${name})
  target_precompile_headers(${target} REUSE_FROM ${name})
endfunction()
