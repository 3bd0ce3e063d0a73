# Until the settings module has sources of its own, gf_source's link to it has nothing to resolve.
if(NOT TARGET gf_config)
  add_library(gf_config INTERFACE)
endif()

gf_test(remote_source_tests
        SOURCES remote_content_length_test.cpp remote_http_client_test.cpp
        DEPS gf_source)
