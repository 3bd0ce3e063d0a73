/*
 * Supplies the bytes for each recipe row of a build. cli_resolve_block parses the row's source and
 * hands it to one of three readers: a file in a "free" tree under --free-dir, a game file from the
 * indexed 3.3.5a client or else from a tree under --wotlk-dir, or a block of the original archive
 * read through mpq_read_block. Both tree readers try the exact path first, then a walk that
 * matches each folder entry ignoring ASCII letter case, so a recipe spelled in another case still
 * finds files on a case-sensitive file system. Each failure becomes an error text naming the row's
 * source or block.
 */
#include "cli/build_mpq.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "common/file_write.h"
#include "common/text.h"
#include "mpq/mpq_reader.h"

namespace gf {

namespace {

// The entry of `folder` that matches `component`, in its own letter case.
std::optional<std::filesystem::path> matching_entry(const std::filesystem::path& folder, std::string_view component) {
  std::error_code ec;
  // Any error opening or advancing the listing counts as no match, so an unreadable folder looks
  // the same as a missing one.
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return std::nullopt;
    const auto name = it->path().filename();
    if (equals_ignoring_ascii_case(lossy_utf8(name.native()), component)) return name;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> find_path_case_insensitive(const std::filesystem::path& root,
                                                                std::string_view relative) {
  std::filesystem::path current = root;
  while (!relative.empty()) {
    const auto slash = relative.find('/');
    const std::string_view component = relative.substr(0, slash);
    relative = slash == std::string_view::npos ? std::string_view{} : relative.substr(slash + 1);
    // Empty pieces from doubled, leading or trailing slashes are skipped, so "a//b/" walks just a,
    // then b.
    if (component.empty()) continue;
    auto entry = matching_entry(current, component);
    if (!entry) return std::nullopt;
    // The entry's own spelling is appended, so the result is the path as it exists on disk.
    current /= *entry;
  }
  return current;
}

namespace {

using Bytes = std::vector<std::uint8_t>;

}  // namespace

Result<Bytes> internal_block(const MpqArchive* original, std::uint64_t block_index, std::string_view name,
                             std::uint64_t largest) {
  // A row with an internal source cannot be served without --original.
  if (!original) return fail("internal: source but no --original given");
  // Checked before reading so that the message gives both numbers, e.g. index 12 in a table of 10
  // gives "out of range (btc=10)".
  if (block_index >= original->block_count)
    return fail("internal block index " + std::to_string(block_index) + " out of range (btc=" +
                std::to_string(original->block_count) + ")");
  auto file = mpq_read_block(*original, block_index, name, largest);
  // Whatever mpq_read_block reports, including a block declaring more than `largest`, the message
  // is this one, naming the block.
  if (!file) return fail("block " + std::to_string(block_index) + ": corrupt or out-of-range block data");
  return std::move(*file);
}

namespace {

// The file at `tree` / `path` when that is a regular file, else the entry
// found ignoring letter case; nothing when neither exists.
std::optional<Result<Bytes>> read_from_tree(const std::filesystem::path& tree, std::string_view path) {
  const std::filesystem::path candidate = tree / std::filesystem::path(path);
  std::error_code ec;
  std::optional<std::filesystem::path> found;
  // The exact spelling is tried first, which spares a listing of every folder on the way when the
  // recipe's case already matches; is_regular_file reports through ec and does not throw.
  if (std::filesystem::is_regular_file(candidate, ec))
    found = candidate;
  else
    found = find_path_case_insensitive(tree, path);
  if (!found) return std::nullopt;
  // A path that is found but cannot be read gives the read's error rather than nothing, so the
  // caller reports that instead of "not found".
  return read_file_bytes(*found);
}

Result<Bytes> free_block(const BuildMpqContext& context, const RecipeRow& row, const FreeSourcePath& free) {
  if (!context.free_dir) return fail("free: source but no --free-dir given");
  // A source that names no tree uses the recipe's stem, so with recipe sound.txt the file is
  // looked for under <free-dir>/sound.
  const std::string tree(free.tree.value_or(context.recipe_stem));
  auto bytes = read_from_tree(*context.free_dir / std::filesystem::path(tree), free.path);
  if (!bytes) return fail("free source not found: " + row.source);
  return std::move(*bytes);
}

// The index first; a copy there that is longer than the row's file is passed over unread.
Result<Bytes> wotlk_block(const BuildMpqContext& context, const RecipeRow& row,
                          const std::optional<WotlkSourcePath>& wotlk) {
  if (!wotlk) return fail("invalid wotlk source: " + row.source);
  const std::string archive(wotlk->archive);
  if (context.client_335_read) {
    // The row's unpacked size is the limit, so when the index has no copy that fits, the lookup
    // falls through to --wotlk-dir.
    if (auto bytes = context.client_335_read(std::string(wotlk->path), archive, row.unpacked_size))
      return std::move(*bytes);
  }
  if (!context.wotlk_dir) return fail("wotlk: source but no --wotlk-dir given");
  // The archive's '\'-separated path is walked with '/' in a folder named for the archive, inside
  // --wotlk-dir.
  auto bytes = read_from_tree(*context.wotlk_dir / std::filesystem::path(archive), with_forward_slashes(wotlk->path));
  if (!bytes) return fail("wotlk source not found: " + row.source);
  return std::move(*bytes);
}

}  // namespace

Result<Bytes> cli_resolve_block(const BuildMpqContext& context, const RecipeRow& row) {
  const BlockSource source = parse_block_source(row.source);
  switch (source.kind) {
    case BlockSourceKind::Free:
      return free_block(context, row, source.free);
    case BlockSourceKind::Wotlk:
      return wotlk_block(context, row, source.wotlk);
    case BlockSourceKind::Internal:
      return internal_block(context.original, row.block_index, row.name, row.unpacked_size);
    // Unknown leaves the switch for the error below, so the function returns on every kind.
    case BlockSourceKind::Unknown:
      break;
  }
  return fail("unknown source prefix: " + row.source);
}

}  // namespace gf
