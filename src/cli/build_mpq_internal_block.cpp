/*
 * Rebuilds one block's unpacked file from the original archive the way the reader would decode it.
 * internal_block checks the index, derives the file key, then picks one of three paths by the
 * block's flags. Single-unit blocks are decoded whole. Compressed or imploded blocks go through
 * their sector offset table. The rest are taken as stored and decrypted sector by sector when
 * encrypted. Each helper reads only the bytes it needs through OriginalArchive::read, so a
 * position or size past the file's end becomes a failure rather than a read beyond it.
 */
#include "cli/build_mpq_internal_block.h"

#include <optional>
#include <span>
#include <string>

#include "mpq/mpq_reader.h"

namespace gf {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::optional<Bytes> decode_single(const OriginalArchive& original, const MpqCryptTable& table, const MpqBlockEntry& block,
                                   std::string_view name) {
  // A compressed single-unit block occupies packed_size bytes on disk; an uncompressed one
  // occupies its unpacked_size.
  const bool compressed = (block.flags & (kMpqFlagImplode | kMpqFlagCompress)) != 0;
  auto stored = original.read(block.file_position, compressed ? block.packed_size : block.unpacked_size);
  if (!stored) return std::nullopt;
  return mpq_decode_single(table, *stored, block.file_position, block.unpacked_size, block.flags, name);
}

std::optional<Bytes> decode_sectored(const OriginalArchive& original, const MpqCryptTable& table,
                                     const MpqBlockEntry& block, std::uint32_t file_key) {
  const auto sector_size = original.sector_size();
  if (!sector_size) return std::nullopt;
  // The sector count rounds up: 10000 bytes in 4096-byte sectors gives 9999 / 4096 + 1 = 3.
  // unpacked_size is nonzero here because internal_block returns earlier for zero, so the
  // subtraction cannot wrap.
  const std::uint64_t sectors = (std::uint64_t{block.unpacked_size} - 1) / *sector_size + 1;
  // There is one offset per sector plus the end offset, and one more when sector CRCs are present;
  // 3 sectors with CRCs gives 5 entries, 20 bytes.
  const std::uint64_t entries = sectors + ((block.flags & kMpqFlagSectorCrc) ? 2 : 1);
  auto plain_table = original.read(block.file_position, entries * 4);
  if (!plain_table) return std::nullopt;
  // The table must be decrypted, with its own key derived from the file key, before its last entry
  // can serve as the span length below.
  if (block.flags & kMpqFlagEncrypted) mpq_decrypt_in_place(table, *plain_table, mpq_offset_table_key(file_key));
  // The stored span begins with the offset table and ends where its last entry says.
  auto span = original.read(block.file_position, le32_at(*plain_table, plain_table->size() - 4));
  if (!span) return std::nullopt;
  return mpq_decode_sectors(table, *span, block.unpacked_size, block.flags, *sector_size, file_key, *plain_table);
}

std::optional<Bytes> take_plain(const OriginalArchive& original, const MpqCryptTable& table, const MpqBlockEntry& block,
                                std::uint32_t file_key) {
  auto stored = original.read(block.file_position, block.unpacked_size);
  // A failed read or unencrypted data is returned as it stands.
  if (!stored || !(block.flags & kMpqFlagEncrypted)) return stored;
  const auto sector_size = original.sector_size();
  if (!sector_size) return std::nullopt;
  // Encrypted in pieces of the sector size, piece i with file key + i; decrypted where they lie.
  const std::span<std::uint8_t> all(*stored);
  std::uint32_t piece = 0;
  // The last piece may be shorter: 5000 bytes in 4096-byte sectors decrypts 4096 bytes with piece
  // 0, then 904 with piece 1.
  for (std::size_t at = 0; at < all.size(); at += static_cast<std::size_t>(*sector_size), ++piece)
    mpq_decrypt_in_place(table, all.subspan(at, std::min<std::size_t>(static_cast<std::size_t>(*sector_size), all.size() - at)),
                         mpq_sector_key(file_key, piece));
  return stored;
}

}  // namespace

Result<Bytes> internal_block(const OriginalArchive* original, const MpqCryptTable& table, std::uint64_t block_index,
                             std::string_view name) {
  if (!original) return fail("internal: source but no --original given");
  // OriginalArchive::block requires an index below block_count, so the bound is checked before it
  // is called.
  if (block_index >= original->block_count)
    return fail("internal block index " + std::to_string(block_index) + " out of range (btc=" +
                std::to_string(original->block_count) + ")");
  const MpqBlockEntry block = original->block(block_index);
  // An empty file needs no reading, and decode_sectored's sector arithmetic depends on a nonzero
  // size.
  if (block.unpacked_size == 0) return Bytes{};

  const bool compressed = (block.flags & (kMpqFlagImplode | kMpqFlagCompress)) != 0;
  // decode_single takes the name and works from it itself, so only the sectored and plain paths
  // use this key.
  const std::uint32_t file_key = mpq_file_key(table, name, block.flags, block.file_position, block.unpacked_size);
  std::optional<Bytes> file;
  // Single-unit is tested before compression, so a compressed single-unit block is still decoded
  // whole.
  if (block.flags & kMpqFlagSingleUnit)
    file = decode_single(*original, table, block, name);
  else if (compressed)
    file = decode_sectored(*original, table, block, file_key);
  else
    file = take_plain(*original, table, block, file_key);
  if (!file) return fail("block " + std::to_string(block_index) + ": corrupt or out-of-range block data");
  return std::move(*file);
}

}  // namespace gf
