#pragma once
// The game data compiled into the program (see cmake/GlimmerfenEmbedData.cmake):
// the recipe texts, the gzip member of the embedded game files with its index,
// and the mapping table. Exactly one definition of embedded_data() is linked:
// the one generated from the build's data folder, or a test's fixture data.
#include <cstdint>
#include <span>
#include <string_view>

#include "internal_data/internal_data.h"

namespace gf {

struct EmbeddedRecipe {
  const char* stem;  // "sound", "patch-3" ... "patch-7"
  std::span<const std::uint8_t> text;
};

struct EmbeddedData {
  std::span<const EmbeddedRecipe> recipes;
  std::span<const std::uint8_t> blob_gzip;            // empty when the build has no embedded files
  std::span<const InternalBlobEntry> blob_index;      // sorted by name
  std::span<const InternalMappingRow> mapping;        // sorted by key
};

const EmbeddedData& embedded_data();

}  // namespace gf
