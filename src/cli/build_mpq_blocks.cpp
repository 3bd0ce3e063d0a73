#include "cli/build_mpq.h"

#include <algorithm>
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
    if (component.empty()) continue;
    auto entry = matching_entry(current, component);
    if (!entry) return std::nullopt;
    current /= *entry;
  }
  return current;
}

namespace {

std::uint16_t u16_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

}  // namespace

std::uint32_t le32_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::optional<std::uint64_t> OriginalArchive::sector_size() const {
  if (sector_shift >= 55) return std::nullopt;
  return std::uint64_t{512} << sector_shift;
}

MpqBlockEntry OriginalArchive::block(std::uint64_t index) const {
  const std::size_t at = static_cast<std::size_t>(index) * 16;
  return MpqBlockEntry{le32_at(block_table, at), le32_at(block_table, at + 4), le32_at(block_table, at + 8),
                       le32_at(block_table, at + 12)};
}

Result<OriginalArchive> parse_original_archive(std::vector<std::uint8_t> bytes, const MpqCryptTable& table) {
  if (bytes.size() < 32 || le32_at(bytes, 0) != kMpqMagic) return fail("not an MPQ file");
  const std::uint16_t format_version = u16_at(bytes, 0x0C);
  std::uint64_t block_table_pos = le32_at(bytes, 0x14);
  const std::uint64_t block_count = le32_at(bytes, 0x1C);
  if (format_version != 0) {
    if (bytes.size() < 44) return fail("short MPQ header v1");
    block_table_pos |= std::uint64_t{u16_at(bytes, 0x2A)} << 32;
  }
  if (block_table_pos + block_count * 16 > bytes.size()) return fail("hash/block table out of bounds");

  OriginalArchive original;
  original.sector_shift = bytes[0x0E];
  original.block_count = block_count;
  const auto stored = std::span<const std::uint8_t>(bytes).subspan(static_cast<std::size_t>(block_table_pos),
                                                                   static_cast<std::size_t>(block_count * 16));
  original.block_table = mpq_decrypt(table, stored, mpq_block_table_key(table));
  original.bytes = std::move(bytes);
  return original;
}

namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes [at, at + length) of the archive, or nothing when they reach past its end.
std::optional<std::span<const std::uint8_t>> range(const Bytes& bytes, std::uint64_t at, std::uint64_t length) {
  if (at > bytes.size() || length > bytes.size() - at) return std::nullopt;
  return std::span<const std::uint8_t>(bytes).subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(length));
}

std::optional<Bytes> decode_single(const OriginalArchive& original, const MpqCryptTable& table, const MpqBlockEntry& block,
                                   std::string_view name) {
  const bool compressed = (block.flags & (kMpqFlagImplode | kMpqFlagCompress)) != 0;
  auto stored = range(original.bytes, block.file_position, compressed ? block.packed_size : block.unpacked_size);
  if (!stored) return std::nullopt;
  return mpq_decode_single(table, *stored, block.file_position, block.unpacked_size, block.flags, name);
}

std::optional<Bytes> decode_sectored(const OriginalArchive& original, const MpqCryptTable& table,
                                     const MpqBlockEntry& block, std::uint32_t file_key) {
  const auto sector_size = original.sector_size();
  if (!sector_size) return std::nullopt;
  const std::uint64_t sectors = (std::uint64_t{block.unpacked_size} - 1) / *sector_size + 1;
  const std::uint64_t entries = sectors + ((block.flags & kMpqFlagSectorCrc) ? 2 : 1);
  auto table_bytes = range(original.bytes, block.file_position, entries * 4);
  if (!table_bytes) return std::nullopt;
  Bytes plain_table(table_bytes->begin(), table_bytes->end());
  if (block.flags & kMpqFlagEncrypted) plain_table = mpq_decrypt(table, plain_table, mpq_offset_table_key(file_key));
  // The stored span begins with the offset table and ends where its last entry says.
  auto span = range(original.bytes, block.file_position, le32_at(plain_table, plain_table.size() - 4));
  if (!span) return std::nullopt;
  return mpq_decode_sectors(table, *span, block.unpacked_size, block.flags, *sector_size, file_key, plain_table);
}

std::optional<Bytes> take_plain(const OriginalArchive& original, const MpqCryptTable& table, const MpqBlockEntry& block,
                                std::uint32_t file_key) {
  auto stored = range(original.bytes, block.file_position, block.unpacked_size);
  if (!stored) return std::nullopt;
  if (!(block.flags & kMpqFlagEncrypted)) return Bytes(stored->begin(), stored->end());
  const auto sector_size = original.sector_size();
  if (!sector_size) return std::nullopt;
  // Encrypted in pieces of the sector size, piece i with file key + i.
  Bytes out;
  out.reserve(stored->size());
  std::uint32_t piece = 0;
  for (std::size_t at = 0; at < stored->size(); at += static_cast<std::size_t>(*sector_size), ++piece) {
    const auto part = stored->subspan(at, std::min<std::size_t>(static_cast<std::size_t>(*sector_size), stored->size() - at));
    const auto decrypted = mpq_decrypt(table, part, mpq_sector_key(file_key, piece));
    out.insert(out.end(), decrypted.begin(), decrypted.end());
  }
  return out;
}

}  // namespace

Result<Bytes> internal_block(const OriginalArchive* original, const MpqCryptTable& table, std::uint64_t block_index,
                             std::string_view name) {
  if (!original) return fail("internal: source but no --original given");
  if (block_index >= original->block_count)
    return fail("internal block index " + std::to_string(block_index) + " out of range (btc=" +
                std::to_string(original->block_count) + ")");
  const MpqBlockEntry block = original->block(block_index);
  if (block.unpacked_size == 0) return Bytes{};

  const bool compressed = (block.flags & (kMpqFlagImplode | kMpqFlagCompress)) != 0;
  const std::uint32_t file_key = mpq_file_key(table, name, block.flags, block.file_position, block.unpacked_size);
  std::optional<Bytes> file;
  if (block.flags & kMpqFlagSingleUnit)
    file = decode_single(*original, table, block, name);
  else if (compressed)
    file = decode_sectored(*original, table, block, file_key);
  else
    file = take_plain(*original, table, block, file_key);
  if (!file) return fail("block " + std::to_string(block_index) + ": corrupt or out-of-range block data");
  return std::move(*file);
}

namespace {

using Bytes = std::vector<std::uint8_t>;

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string with_forward_slashes(std::string_view path) {
  std::string out(path);
  std::ranges::replace(out, '\\', '/');
  return out;
}

// The file at `tree` / `path` when that is a regular file, else the entry
// found ignoring letter case; nothing when neither exists.
std::optional<Result<Bytes>> read_from_tree(const std::filesystem::path& tree, std::string_view path) {
  const std::filesystem::path candidate = tree / std::filesystem::path(path);
  std::error_code ec;
  std::optional<std::filesystem::path> found;
  if (std::filesystem::is_regular_file(candidate, ec))
    found = candidate;
  else
    found = find_path_case_insensitive(tree, path);
  if (!found) return std::nullopt;
  return read_file_bytes(*found);
}

Result<Bytes> free_block(const BuildMpqContext& context, std::string_view source) {
  if (!context.free_dir) return fail("free: source but no --free-dir given");
  const std::string_view rest = source.substr(5);
  const auto colon = rest.find(':');
  const std::string tree = colon == std::string_view::npos ? context.recipe_stem : std::string(rest.substr(0, colon));
  const std::string path = with_forward_slashes(colon == std::string_view::npos ? rest : rest.substr(colon + 1));
  auto bytes = read_from_tree(*context.free_dir / std::filesystem::path(tree), path);
  if (!bytes) return fail("free source not found: " + std::string(source));
  return std::move(*bytes);
}

Result<Bytes> wotlk_block(const BuildMpqContext& context, std::string_view source) {
  const std::string_view rest = source.substr(6);
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos) return fail("invalid wotlk source: " + std::string(source));
  const std::string archive(rest.substr(0, colon));
  const std::string_view path = rest.substr(colon + 1);
  if (context.client_335_read) {
    if (auto bytes = context.client_335_read(std::string(path))) return std::move(*bytes);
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
  if (starts_with(source, "internal:")) return internal_block(context.original, *context.table, row.block_index, row.name);
  return fail("unknown source prefix: " + std::string(source));
}

}  // namespace gf
