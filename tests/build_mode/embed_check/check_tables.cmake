# cmake -DGF_DATA_DIR=<folder> -DGF_OUTPUT=<file> -P check_tables.cmake
# The checks that gf_embed_data makes of a data folder when a build is configured, without
# configuring one: a malformed table fails with the build's message, and a good folder gives
# the source that the build would compile, in GF_OUTPUT.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/GlimmerfenEmbedData.cmake)
gf_embed_data_source(DATA_DIR "${GF_DATA_DIR}" SYMBOL embed_check OUTPUT "${GF_OUTPUT}")
