# gf_module(NAME [DEPS targets...])
# One folder of src/ becomes the static library gf_NAME made of its .cpp files.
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
endfunction()

# gf_test(NAME SOURCES files... [DEPS targets...])
# A GoogleTest executable; every test in it is registered with CTest.
function(gf_test name)
  cmake_parse_arguments(GF "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${GF_SOURCES})
  target_link_libraries(${name} PRIVATE ${GF_DEPS} gf_test_support GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "GF_SOURCE_DIR=${CMAKE_SOURCE_DIR};GF_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()
