# gf_module(NAME [DEPS targets...] [NEVER_INCLUDE families...])
# One folder of src/ becomes the static library gf_NAME made of its .cpp files.
#
# DEPS names what the module's headers and sources use: every module whose headers it
# includes, as gf_OTHER, and the outside libraries (ZLIB::ZLIB, ...). A module declares
# exactly the modules it includes ("other/header.h"), no fewer and no more. NEVER_INCLUDE
# names families of system headers the module must not include even when they are on its
# include path (imgui, sdl, gl, dbus, fontconfig: the table is in
# cmake/CheckModuleDependencies.cmake). That script reads the sources and fails on any
# difference; the build runs it (gf_check_modules) and so does the test module_dependencies.
# A module's folder may hold other modules (src/app/views inside src/app): an include
# belongs to the deepest module whose folder holds it. A new module is one folder with a
# CMakeLists.txt calling gf_module, and one entry in GF_MODULES of the top-level
# CMakeLists.txt or, inside another module's folder, an add_subdirectory in that module's.
function(gf_module name)
  cmake_parse_arguments(GF "" "" "DEPS;NEVER_INCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(gf_${name} STATIC ${srcs})
    target_include_directories(gf_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(gf_${name} PUBLIC ${GF_DEPS})
    gf_use_precompiled_header(gf_${name} gf_core_pch)
  else()
    add_library(gf_${name} INTERFACE)
    target_include_directories(gf_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(gf_${name} INTERFACE ${GF_DEPS})
  endif()

  # Record the declared modules and the ruled-out headers for the check.
  set(modules "")
  foreach(dep IN LISTS GF_DEPS)
    if(dep MATCHES "^gf_(.+)$")
      list(APPEND modules ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(JOIN modules "," modules)
  list(JOIN GF_NEVER_INCLUDE "," ruled_out)
  set_property(GLOBAL APPEND PROPERTY GF_MODULE_RECORDS "${name}|${CMAKE_CURRENT_SOURCE_DIR}|${modules}|${ruled_out}")
  set_property(GLOBAL APPEND PROPERTY GF_MODULE_TARGETS gf_${name})
endfunction()

# gf_check_modules()
# Called once every module is declared: writes the module list (GF_MODULE_LIST in the
# caller's scope) and makes every module's library wait for the check, which runs again
# whenever a source of a module changes. A wrong include fails the build before anything
# is compiled.
function(gf_check_modules)
  get_property(records GLOBAL PROPERTY GF_MODULE_RECORDS)
  get_property(targets GLOBAL PROPERTY GF_MODULE_TARGETS)
  list(JOIN records "\n" text)
  set(list_file ${CMAKE_BINARY_DIR}/modules.txt)
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${text}\n" @ONLY)

  set(sources "")
  foreach(record IN LISTS records)
    string(REPLACE "|" ";" fields "${record}")
    list(GET fields 1 folder)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${folder}/*.h ${folder}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  list(REMOVE_DUPLICATES sources)

  set(checker ${CMAKE_SOURCE_DIR}/cmake/CheckModuleDependencies.cmake)
  set(stamp ${CMAKE_BINARY_DIR}/modules.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DGF_MODULE_LIST=${list_file} -DGF_INCLUDE_ROOT=${CMAKE_SOURCE_DIR}/src -P ${checker}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${checker} ${list_file} ${sources}
    COMMENT "Checking the includes of every module"
    VERBATIM)
  add_custom_target(gf_module_includes DEPENDS ${stamp})
  foreach(target IN LISTS targets)
    add_dependencies(${target} gf_module_includes)
  endforeach()
  set(GF_MODULE_LIST ${list_file} PARENT_SCOPE)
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
  target_link_libraries(${name} PRIVATE ${GF_DEPS} gf_test_support GTest::gtest GTest::gtest_main)
  gf_use_precompiled_header(${name} gf_test_pch)

  set(properties PROPERTIES TIMEOUT ${GF_TEST_TIMEOUT})
  if(GF_THREADS)
    list(APPEND properties LABELS threads)
    if(NOT TARGET thread_tests)
      add_custom_target(thread_tests)
    endif()
    add_dependencies(thread_tests ${name})
  endif()
  set(one_process_filters "")
  foreach(suite IN LISTS GF_SUITES_IN_ONE_PROCESS)
    add_test(NAME ${suite} COMMAND ${name} --gtest_filter=${suite}.* WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    # A filter that matches nothing runs nothing and would pass.
    set_tests_properties(${suite} PROPERTIES FAIL_REGULAR_EXPRESSION "PASSED  \\] 0 tests" TIMEOUT ${GF_TEST_TIMEOUT})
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
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} DISCOVERY_TIMEOUT 300 ${filter} ${properties})
endfunction()
