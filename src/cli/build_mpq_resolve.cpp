/*
 * Supplies one recipe row's bytes according to the prefix of its source. "free:" reads from a tree
 * under --free-dir. "wotlk:" asks the indexed 3.3.5a client first, then a tree under --wotlk-dir.
 * "internal:" hands the row's block index and name to internal_block. Tree lookups try the exact
 * path before a letter-case-insensitive search, so a recipe's case need not match the files on
 * disk.
 */
#include "cli/build_mpq_resolve.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "cli/build_mpq_find_path.h"
#include "cli/build_mpq_internal_block.h"
#include "common/file_write.h"

namespace gf {
namespace {

using Bytes = std::vector<std::uint8_t>;

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string with_forward_slashes(std::string_view path) {
  std::string out(path);
  // Recipe paths use '\' separators, while the tree lookups split on '/'.
  std::ranges::replace(out, '\\', '/');
  return out;
}

// The file at `tree` / `path` when that is a regular file, else the entry
// found ignoring letter case; nothing when neither exists.
std::optional<Result<Bytes>> read_from_tree(const std::filesystem::path& tree, std::string_view path) {
  const std::filesystem::path candidate = tree / std::filesystem::path(path);
  std::error_code ec;
  std::optional<std::filesystem::path> found;
  // With ec, an error is reported instead of thrown and counts as not a file, which falls through
  // to the case-insensitive search.
  if (std::filesystem::is_regular_file(candidate, ec))
    found = candidate;
  else
    found = find_path_case_insensitive(tree, path);
  if (!found) return std::nullopt;
  // Once a path is found, a failed read comes back as that error, not as not-found.
  return read_file_bytes(*found);
}

Result<Bytes> free_block(const BuildMpqContext& context, std::string_view source) {
  if (!context.free_dir) return fail("free: source but no --free-dir given");
  // 5 skips "free:". "free:Textures\a.blp" has no colon, so the tree is the recipe stem;
  // "free:extra:a.blp" uses the tree "extra" and the path "a.blp".
  const std::string_view rest = source.substr(5);
  const auto colon = rest.find(':');
  const std::string tree = colon == std::string_view::npos ? context.recipe_stem : std::string(rest.substr(0, colon));
  const std::string path = with_forward_slashes(colon == std::string_view::npos ? rest : rest.substr(colon + 1));
  auto bytes = read_from_tree(*context.free_dir / std::filesystem::path(tree), path);
  if (!bytes) return fail("free source not found: " + std::string(source));
  return std::move(*bytes);
}

Result<Bytes> wotlk_block(const BuildMpqContext& context, std::string_view source) {
  // 6 skips "wotlk:". The archive stem before the first colon is required:
  // "wotlk:patch:Sound\x.wav" gives the archive "patch" and the path "Sound\x.wav".
  const std::string_view rest = source.substr(6);
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos) return fail("invalid wotlk source: " + std::string(source));
  const std::string archive(rest.substr(0, colon));
  const std::string_view path = rest.substr(colon + 1);
  // The client reader gets the path with its '\' separators; the extracted tree is tried only when
  // the reader is empty or returns nothing.
  if (context.client_335_read) {
    if (auto bytes = context.client_335_read(std::string(path), archive)) return std::move(*bytes);
  }
  if (!context.wotlk_dir) return fail("wotlk: source but no --wotlk-dir given");
  auto bytes = read_from_tree(*context.wotlk_dir / std::filesystem::path(archive), with_forward_slashes(path));
  if (!bytes) return fail("wotlk source not found: " + std::string(source));
  return std::move(*bytes);
}

}  // namespace

Result<Bytes> cli_resolve_block(const BuildMpqContext& context, const RecipeRow& row) {
  const std::string_view source = row.source;
  if (starts_with(source, "free:")) return free_block(context, source);
  if (starts_with(source, "wotlk:")) return wotlk_block(context, source);
  // Anything after "internal:" is ignored; the block comes from row.block_index.
  if (starts_with(source, "internal:")) return internal_block(context.original, *context.table, row.block_index, row.name);
  return fail("unknown source prefix: " + std::string(source));
}

}  // namespace gf
