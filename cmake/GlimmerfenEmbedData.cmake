# gf_embed_data(TARGET <target> DATA_DIR <folder>)
#
# Compiles the game data of <folder> into <target>: the recipes
# recipes/<stem>.tsv (stems sound, patch-3 ... patch-7), and the embedded game
# files internal/internal_blob.gz with internal/internal_blob_index.tsv and the
# mapping table internal/internal_mapping.tsv. The program never opens these
# files: the recipe texts and the gzip member are assembled into the object
# with .incbin, the two tables become constant arrays. A missing file gives an
# empty table. The tables are checked here, at configure time; a malformed one
# stops the configuration with a message naming the file and line. The gzip
# member is inflated by the build (gf_gzip_member_check) before the target is
# compiled; a damaged one stops the build with a message naming the file.
# Editing or adding a data file re-runs the checks and rebuilds the target.
include(${CMAKE_CURRENT_LIST_DIR}/GlimmerfenIncbin.cmake)

# Quotes a text as a C++ string literal (UTF-8 bytes pass unchanged).
function(_gf_embed_cxx_literal out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# Reads a tab-separated table of three columns into <prefix>_COUNT and
# <prefix>_<i>_<0..2>; fails on anything that is not such a line.
function(_gf_embed_read_table path prefix)
  file(READ "${path}" text)
  set(count 0)
  if(NOT text STREQUAL "")
    if(NOT text MATCHES "\n$")
      message(FATAL_ERROR "${path}: the last line has no line feed")
    endif()
    if(text MATCHES "\r")
      message(FATAL_ERROR "${path}: carriage return found; lines must end with a line feed only")
    endif()
    if(text MATCHES "[;\\[\\]]")
      message(FATAL_ERROR "${path}: ';', '[' and ']' cannot be embedded")
    endif()
    string(REGEX REPLACE "\n$" "" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    foreach(line IN LISTS lines)
      math(EXPR line_no "${count} + 1")
      string(REPLACE "\t" ";" fields "${line}")
      list(LENGTH fields n)
      if(NOT n EQUAL 3)
        message(FATAL_ERROR "${path}:${line_no}: expected 3 tab-separated columns, found ${n}")
      endif()
      foreach(i RANGE 2)
        list(GET fields ${i} field)
        if(field STREQUAL "")
          message(FATAL_ERROR "${path}:${line_no}: column ${i} is empty")
        endif()
        set(${prefix}_${count}_${i} "${field}" PARENT_SCOPE)
      endforeach()
      set(count ${line_no})
    endforeach()
  endif()
  set(${prefix}_COUNT ${count} PARENT_SCOPE)
endfunction()

# Fails unless the keys in column 0 of the table are strictly ascending in byte order.
function(_gf_embed_check_sorted path prefix count)
  if(count LESS 2)
    return()
  endif()
  math(EXPR last "${count} - 1")
  foreach(i RANGE 1 ${last})
    math(EXPR prev "${i} - 1")
    set(a "${${prefix}_${prev}_0}")
    set(b "${${prefix}_${i}_0}")
    math(EXPR line_no "${i} + 1")
    if(a STREQUAL b)
      message(FATAL_ERROR "${path}:${line_no}: duplicate key ${b}")
    endif()
    if(b STRLESS a)
      message(FATAL_ERROR "${path}:${line_no}: key ${b} sorts before the key of the line above (${a}); the table must be sorted by key in byte order")
    endif()
  endforeach()
endfunction()

# The size that a gzip member states in its last four bytes (little-endian).
function(_gf_embed_gzip_stated_size path out)
  file(SIZE "${path}" size)
  if(size LESS 18)
    message(FATAL_ERROR "${path}: ${size} bytes is too short for a gzip member")
  endif()
  file(READ "${path}" magic LIMIT 2 HEX)
  if(NOT magic STREQUAL "1f8b")
    message(FATAL_ERROR "${path}: not a gzip member (it does not begin with 1f 8b)")
  endif()
  math(EXPR at "${size} - 4")
  file(READ "${path}" hex OFFSET ${at} LIMIT 4 HEX)
  string(SUBSTRING "${hex}" 0 2 b0)
  string(SUBSTRING "${hex}" 2 2 b1)
  string(SUBSTRING "${hex}" 4 2 b2)
  string(SUBSTRING "${hex}" 6 2 b3)
  math(EXPR value "0x${b3}${b2}${b1}${b0}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# gf_embed_data_source(DATA_DIR <folder> SYMBOL <prefix> OUTPUT <file> [FILES <var>])
#
# Checks the tables of the data folder and writes the C++ source that embeds it to <file>,
# naming its assembler symbols <prefix>_...; <var> receives the data files that the source
# assembles in. Runs in script mode too, which is how the table checks are tested
# (tests/build_mode/embed_check/check_tables.cmake).
function(gf_embed_data_source)
  cmake_parse_arguments(GF "" "DATA_DIR;SYMBOL;OUTPUT;FILES" "" ${ARGN})
  if(NOT GF_DATA_DIR OR NOT GF_SYMBOL OR NOT GF_OUTPUT)
    message(FATAL_ERROR "gf_embed_data_source needs DATA_DIR, SYMBOL and OUTPUT")
  endif()
  set(dir "${GF_DATA_DIR}")
  set(id "${GF_SYMBOL}")
  set(blob "${dir}/internal/internal_blob.gz")
  set(index "${dir}/internal/internal_blob_index.tsv")
  set(mapping "${dir}/internal/internal_mapping.tsv")

  set(incbin "")
  set(recipes "")
  set(embedded_files "")
  foreach(stem IN ITEMS sound patch-3 patch-4 patch-5 patch-6 patch-7)
    set(path "${dir}/recipes/${stem}.tsv")
    if(EXISTS "${path}")
      string(MAKE_C_IDENTIFIER "${stem}" sid)
      gf_incbin(incbin ${id}_recipe_${sid} "${path}")
      string(APPEND recipes "    {\"${stem}\", embedded_span(${id}_recipe_${sid}_begin, ${id}_recipe_${sid}_end)},\n")
      list(APPEND embedded_files "${path}")
    endif()
  endforeach()

  set(blob_entries "")
  set(index_count 0)
  if(EXISTS "${index}")
    _gf_embed_read_table("${index}" IDX)
    set(index_count ${IDX_COUNT})
    _gf_embed_check_sorted("${index}" IDX ${IDX_COUNT})
  endif()
  set(expected_offset 0)
  if(index_count GREATER 0)
    math(EXPR last "${index_count} - 1")
    foreach(i RANGE ${last})
      math(EXPR line_no "${i} + 1")
      foreach(c 1 2)
        set(field "${IDX_${i}_${c}}")
        # The number is decimal, as these checks read it; it is embedded without its leading
        # zeros, which would make an octal literal in the generated C++.
        if(NOT field MATCHES "^0*([0-9]+)$")
          message(FATAL_ERROR "${index}:${line_no}: column ${c} is not a decimal number: ${field}")
        endif()
        set(value "${CMAKE_MATCH_1}")
        string(LENGTH "${value}" digits)
        if(digits GREATER 10 OR (digits EQUAL 10 AND value STRGREATER "4294967295"))
          message(FATAL_ERROR "${index}:${line_no}: column ${c} does not fit in 32 bits: ${field}")
        endif()
        set(IDX_${i}_${c} "${value}")
      endforeach()
      if(NOT IDX_${i}_1 EQUAL expected_offset)
        message(FATAL_ERROR "${index}:${line_no}: offset ${IDX_${i}_1} does not follow the entry above, which ends at ${expected_offset}; the files lie back to back from offset 0")
      endif()
      math(EXPR expected_offset "${expected_offset} + ${IDX_${i}_2}")
      _gf_embed_cxx_literal(name "${IDX_${i}_0}")
      string(APPEND blob_entries "    {${name}, ${IDX_${i}_1}u, ${IDX_${i}_2}u},\n")
    endforeach()
  endif()
  if(EXISTS "${blob}")
    _gf_embed_gzip_stated_size("${blob}" stated)
    if(NOT stated EQUAL expected_offset)
      message(FATAL_ERROR "${index}: the entries end at ${expected_offset}, but ${blob} states a size of ${stated} bytes")
    endif()
    gf_incbin(incbin ${id}_blob "${blob}")
    set(blob_span "embedded_span(${id}_blob_begin, ${id}_blob_end)")
    list(APPEND embedded_files "${blob}")
  else()
    if(index_count GREATER 0)
      message(FATAL_ERROR "${index} lists ${index_count} files, but ${blob} is missing")
    endif()
    set(blob_span "{}")
  endif()

  set(mapping_rows "")
  if(EXISTS "${mapping}")
    _gf_embed_read_table("${mapping}" MAP)
    _gf_embed_check_sorted("${mapping}" MAP ${MAP_COUNT})
    if(MAP_COUNT GREATER 0)
      set(blob_keys "")
      if(index_count GREATER 0)
        foreach(i RANGE ${last})
          list(APPEND blob_keys "${IDX_${i}_0}")
        endforeach()
      endif()
      math(EXPR map_last "${MAP_COUNT} - 1")
      foreach(i RANGE ${map_last})
        math(EXPR line_no "${i} + 1")
        if("${MAP_${i}_0}" IN_LIST blob_keys)
          message(FATAL_ERROR "${mapping}:${line_no}: key ${MAP_${i}_0} is also in ${index}; a key belongs to one table only")
        endif()
        _gf_embed_cxx_literal(key "${MAP_${i}_0}")
        _gf_embed_cxx_literal(archive "${MAP_${i}_1}")
        _gf_embed_cxx_literal(inner "${MAP_${i}_2}")
        string(APPEND mapping_rows "    {${key}, ${archive}, ${inner}},\n")
      endforeach()
    endif()
  endif()

  gf_incbin_macro(incbin_macro)
  file(CONFIGURE OUTPUT "${GF_OUTPUT}" @ONLY CONTENT [=[
// Generated by gf_embed_data from @dir@; do not edit.
#include <cstdint>
#include <span>

#include "internal_data/embedded_data.h"

@incbin_macro@
@incbin@
namespace gf {
namespace {

[[maybe_unused]] std::span<const std::uint8_t> embedded_span(const std::uint8_t* begin, const std::uint8_t* end) {
  return {begin, static_cast<std::size_t>(end - begin)};
}

const EmbeddedRecipe kRecipes[] = {
@recipes@    {nullptr, {}},
};

const InternalBlobEntry kBlobIndex[] = {
@blob_entries@    {nullptr, 0, 0},
};

const InternalMappingRow kMapping[] = {
@mapping_rows@    {nullptr, nullptr, nullptr},
};

}  // namespace

const EmbeddedData& embedded_data() {
  static const EmbeddedData data{
      .recipes = std::span(kRecipes, std::size(kRecipes) - 1),
      .blob_gzip = @blob_span@,
      .blob_index = std::span(kBlobIndex, std::size(kBlobIndex) - 1),
      .mapping = std::span(kMapping, std::size(kMapping) - 1),
  };
  return data;
}

}  // namespace gf
]=])
  if(GF_FILES)
    set(${GF_FILES} "${embedded_files}" PARENT_SCOPE)
  endif()
endfunction()

# The host tool that the build runs on each data folder's gzip member: it inflates the member
# with the program's own code (src/internal_data/gzip_member.cpp). It is made once, by the
# first gf_embed_data, and shared by every target that embeds data.
function(_gf_embed_gzip_member_check_tool)
  if(TARGET gf_gzip_member_check)
    return()
  endif()
  if(NOT TARGET ZLIB::ZLIB)
    find_package(ZLIB REQUIRED)
  endif()
  set(src "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src")
  add_executable(gf_gzip_member_check "${src}/internal_data/check/gzip_member_check.cpp"
                                      "${src}/internal_data/gzip_member.cpp")
  target_include_directories(gf_gzip_member_check PRIVATE "${src}")
  target_link_libraries(gf_gzip_member_check PRIVATE ZLIB::ZLIB)
  target_compile_features(gf_gzip_member_check PRIVATE cxx_std_23)
endfunction()

function(gf_embed_data)
  cmake_parse_arguments(GF "" "TARGET;DATA_DIR" "" ${ARGN})
  if(NOT GF_TARGET OR NOT GF_DATA_DIR)
    message(FATAL_ERROR "gf_embed_data needs TARGET and DATA_DIR")
  endif()
  get_filename_component(dir "${GF_DATA_DIR}" ABSOLUTE BASE_DIR "${CMAKE_SOURCE_DIR}")

  # Globs re-checked at every build, so that a file that appears, changes or
  # goes away re-runs this configuration.
  file(GLOB watched CONFIGURE_DEPENDS "${dir}/recipes/*.tsv" "${dir}/internal/*")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${watched})

  string(MAKE_C_IDENTIFIER "${GF_TARGET}" id)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${GF_TARGET}_embedded_data.cpp")
  gf_embed_data_source(DATA_DIR "${dir}" SYMBOL ${id} OUTPUT "${out}" FILES embedded_files)
  gf_incbin_source(${GF_TARGET} "${out}" ${embedded_files})
  target_include_directories(${GF_TARGET} PRIVATE "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src")

  # Whether the member inflates is known only by inflating it, which the build does before it
  # compiles the target; the stamp is made only when the member is whole.
  set(blob "${dir}/internal/internal_blob.gz")
  if(EXISTS "${blob}")
    _gf_embed_gzip_member_check_tool()
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${GF_TARGET}_gzip_member_checked")
    add_custom_command(OUTPUT "${stamp}"
                       COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:gf_gzip_member_check> "${blob}"
                       COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
                       DEPENDS "${blob}" gf_gzip_member_check
                       COMMENT "Inflating ${blob}"
                       VERBATIM)
    target_sources(${GF_TARGET} PRIVATE "${stamp}")
  endif()
endfunction()
