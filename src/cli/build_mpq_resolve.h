#pragma once
// The block supplier of "build-mpq": a recipe row's bytes from the original
// archive ("internal:"), a free-files tree ("free:") or a 3.3.5a client
// ("wotlk:", indexed or as an extracted tree).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/build_mpq_original.h"
#include "common/result.h"
#include "mpq/mpq_crypt.h"
#include "mpq/recipe.h"

namespace gf {

struct BuildMpqContext {
  // Reads a '\'-separated path from the indexed 3.3.5a client ("--client-335"),
  // trying first the archive that the source names; empty without one.
  std::function<std::optional<std::vector<std::uint8_t>>(const std::string& path, const std::string& archive_stem)>
      client_335_read;
  const OriginalArchive* original = nullptr;
  const MpqCryptTable* table = nullptr;
  std::optional<std::filesystem::path> free_dir;
  std::optional<std::filesystem::path> wotlk_dir;
  // The tree of "free:" sources that name none.
  std::string recipe_stem;
};

// The row's bytes; their length is left for the writer to check.
Result<std::vector<std::uint8_t>> cli_resolve_block(const BuildMpqContext& context, const RecipeRow& row);

}  // namespace gf
