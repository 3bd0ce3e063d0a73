# gf_module(NAME [DEPS targets...])
# One folder of src/ becomes the static library gf_NAME made of its .cpp files.
#
# DEPS names what the module's headers and sources use: every module whose headers it
# includes, as gf_OTHER, and the outside libraries (ZLIB::ZLIB, ...). A module declares
# exactly the modules it includes ("other/header.h"), no fewer and no more; the test
# module_dependencies (cmake/CheckModuleDependencies.cmake) reads the sources and fails
# on any difference. A new module is one folder with a CMakeLists.txt calling gf_module
# and one entry in GF_MODULES of the top-level CMakeLists.txt.
function(gf_module name)
  cmake_parse_arguments(GF "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(gf_${name} STATIC ${srcs})
    target_include_directories(gf_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(gf_${name} PUBLIC ${GF_DEPS})
  else()
    add_library(gf_${name} INTERFACE)
    target_include_directories(gf_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(gf_${name} INTERFACE ${GF_DEPS})
  endif()

  # Record the declared modules for the module_dependencies test.
  set(modules "")
  foreach(dep IN LISTS GF_DEPS)
    if(dep MATCHES "^gf_(.+)$")
      list(APPEND modules ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(JOIN modules "," modules)
  set_property(GLOBAL APPEND PROPERTY GF_MODULE_RECORDS "${name}|${CMAKE_CURRENT_SOURCE_DIR}|${modules}")
endfunction()

# gf_test(NAME SOURCES files... [DEPS targets...])
# A GoogleTest executable; every test in it is registered with CTest.
# gf::test::source_dir() and binary_dir() know the two trees from the build.
function(gf_test name)
  cmake_parse_arguments(GF "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${GF_SOURCES})
  target_link_libraries(${name} PRIVATE ${GF_DEPS} gf_test_support GTest::gtest GTest::gtest_main gf_test_pch)
  target_precompile_headers(${name} REUSE_FROM gf_test_pch)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} DISCOVERY_TIMEOUT 60)
endfunction()

