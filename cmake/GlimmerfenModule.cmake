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

# gf_test(NAME SOURCES files... [DEPS targets...] [SUITES_IN_ONE_PROCESS suites...] [THREADS])
# A GoogleTest executable; every test in it is registered with CTest in a process of its
# own, except the suites named in SUITES_IN_ONE_PROCESS: their tests share a fixture that
# takes long to make (SetUpTestSuite), so each such suite is one CTest test of its name that
# runs all of them in one process (their names and results are in its output). THREADS marks
# an executable whose tests run threads: its tests carry the label "threads", and the target
# thread_tests builds it, for the ThreadSanitizer build.
# gf::test::source_dir() and binary_dir() know the two trees from the build.
function(gf_test name)
  cmake_parse_arguments(GF "THREADS" "" "SOURCES;DEPS;SUITES_IN_ONE_PROCESS" ${ARGN})
  add_executable(${name} ${GF_SOURCES})
  target_link_libraries(${name} PRIVATE ${GF_DEPS} gf_test_support GTest::gtest GTest::gtest_main gf_test_pch)
  target_precompile_headers(${name} REUSE_FROM gf_test_pch)

  set(properties "")
  if(GF_THREADS)
    set(properties PROPERTIES LABELS threads)
    if(NOT TARGET thread_tests)
      add_custom_target(thread_tests)
    endif()
    add_dependencies(thread_tests ${name})
  endif()
  set(one_process_filters "")
  foreach(suite IN LISTS GF_SUITES_IN_ONE_PROCESS)
    add_test(NAME ${suite} COMMAND ${name} --gtest_filter=${suite}.* WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    # A filter that matches nothing runs nothing and would pass.
    set_tests_properties(${suite} PROPERTIES FAIL_REGULAR_EXPRESSION "PASSED  \\] 0 tests")
    if(GF_THREADS)
      set_tests_properties(${suite} PROPERTIES LABELS threads)
    endif()
    list(APPEND one_process_filters "${suite}.*")
  endforeach()
  set(filter "")
  if(one_process_filters)
    list(JOIN one_process_filters ":" one_process_filters)
    set(filter TEST_FILTER "-${one_process_filters}")
  endif()
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} DISCOVERY_TIMEOUT 60 ${filter} ${properties})
endfunction()
