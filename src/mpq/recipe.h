#pragma once
// The recipe: the plan of one MPQ archive, block by block, as tab-separated text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace gf {

// How the sectors of a compressed block are stored (see sector_compress.h).
enum class CompressionStyle : std::uint8_t {
  Z6 = 0,
  Zlib1 = 1,
  Miniz9 = 2,
  Raw = 3,
};

// Archive-wide layout values, taken from the "# meta" lines.
struct RecipeMeta {
  std::uint16_t fmt = 0;      // header format version; non-zero selects the 44-byte header
  std::uint16_t bshift = 3;   // sector size = 512 << bshift
  std::uint32_t htc = 2048;   // hash-table slots
  std::uint32_t locale = 0;   // locale (low 16 bits) and platform (high 16 bits) of every hash entry
  std::vector<std::uint16_t> deleted;  // hash-table slots written as deleted
  std::uint16_t freeplatform = 0xFFFF;  // platform written into free slots; 0xFFFF means none

  bool operator==(const RecipeMeta&) const = default;
};

// One block of the archive, in block-table order.
struct RecipeRow {
  std::uint64_t block_index = 0;  // as the text gives it; only used in messages and by suppliers
  std::uint32_t flags = 0;
  std::uint64_t unpacked_size = 0;
  std::uint64_t packed_size = 0;
  CompressionStyle compression = CompressionStyle::Z6;
  std::string source;  // opaque here; the block supplier gives it meaning
  std::string name;    // name inside the archive, '\'-separated
  std::optional<std::uint16_t> platform;

  bool operator==(const RecipeRow&) const = default;
};

struct Recipe {
  RecipeMeta meta;
  std::vector<RecipeRow> rows;
};

Result<Recipe> parse_recipe(std::string_view text);

// "z6", "zlib1", "miniz9", "raw" or "none" (case-sensitive).
Result<CompressionStyle> parse_compression_style(std::string_view text);

// "line {}: invalid {}" for the 0-based line index.
std::string recipe_field_error(std::size_t line_index, std::string_view field);

// "fmt={} bshift={} htc={} locale=0x{:08x}".
std::string recipe_meta_summary(const RecipeMeta& meta);

}  // namespace gf
