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
  std::string source;  // where the bytes come from; parse_block_source splits it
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

// What a row's source column names, told by its prefix. Only the split is made here: each
// block supplier decides what a kind means to it (build mode, for one, reads an unknown
// prefix as a free-files source, where the build-mpq command refuses it).
enum class BlockSourceKind : std::uint8_t {
  Free,      // "free:" path, or "free:" tree ":" path
  Wotlk,     // "wotlk:" archive ":" path
  Internal,  // "internal:", whatever follows it
  Unknown,   // none of the three prefixes
};

// A free-files reference: the tree named before the first ':', absent when there is no ':'
// (the archive's own tree), and the path after it with every '\' turned into '/'.
struct FreeSourcePath {
  std::optional<std::string_view> tree;
  std::string path;
  bool operator==(const FreeSourcePath&) const = default;
};

// A 3.3.5a reference: the archive before the first ':' and the path after it, as written.
struct WotlkSourcePath {
  std::string_view archive;
  std::string_view path;
  bool operator==(const WotlkSourcePath&) const = default;
};

// A source column split by its prefix. The views point into the column, which must outlive it.
struct BlockSource {
  BlockSourceKind kind = BlockSourceKind::Unknown;
  std::string_view rest;  // the column after its prefix; the whole column when Unknown
  FreeSourcePath free;    // Free: `rest` split
  std::optional<WotlkSourcePath> wotlk;  // Wotlk: `rest` split; absent when it holds no ':'
};

BlockSource parse_block_source(std::string_view column);

// `text` read as what follows a "free:" prefix.
FreeSourcePath split_free_source(std::string_view text);

// The recipe's '\'-separated path with every '\' turned into '/'.
std::string with_forward_slashes(std::string_view path);

}  // namespace gf
