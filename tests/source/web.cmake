gf_test(remote_source_tests
        SOURCES remote_content_length_test.cpp remote_http_client_test.cpp remote_source_test.cpp planted_link_test.cpp
                stalled_transfer_test.cpp
        DEPS gf_source)

gf_test(free_files_tests
        SOURCES free_files_manifest_test.cpp free_files_sha256_test.cpp free_files_zip_test.cpp free_files_source_test.cpp
                free_files_zip_fixture.cpp
        DEPS gf_source PkgConfig::LIBZIP)
