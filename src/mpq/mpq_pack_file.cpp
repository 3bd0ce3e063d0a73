/*
 * Builds the stored form of one block in memory. mpq_pack_file first compresses each unit (every
 * sector, or the whole file of a single-unit block) with pack_sector, then append_stored_block
 * derives the file key and lays the block out as plain bytes, one unit, or a sector offset table
 * followed by sectors and an optional checksum table. Each piece is encrypted on its own: sector i
 * with file key + i, the offset table with file key - 1. An empty file stores nothing.
 */
#include "mpq/mpq_pack_file.h"

#include <zlib.h>

#include <algorithm>

#include "common/bytes.h"
#include "mpq/mpq_format.h"
#include "mpq/sector_compress.h"

namespace gf {
namespace mpq_pack_detail {
namespace {

bool compressed(std::uint32_t flags) { return (flags & (kMpqFlagImplode | kMpqFlagCompress)) != 0; }

bool single_unit(std::uint32_t flags) { return (flags & kMpqFlagSingleUnit) != 0; }

// Ceiling division: 4097 bytes in 4096-byte sectors gives 2. A size of 0 would wrap, so callers
// return before reaching it for empty files.
std::uint64_t sector_count(std::uint64_t size, std::uint64_t sector_size) { return (size - 1) / sector_size + 1; }

std::span<const std::uint8_t> piece(std::span<const std::uint8_t> bytes, std::uint64_t piece_size, std::size_t index) {
  const std::uint64_t start = index * piece_size;
  // The last piece is whatever remains, so it may be shorter than piece_size.
  return bytes.subspan(start, std::min<std::uint64_t>(piece_size, bytes.size() - start));
}

void append_bytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void append_maybe_encrypted(std::vector<std::uint8_t>& out, const MpqCryptTable& table,
                            std::span<const std::uint8_t> bytes, bool encrypted, std::uint32_t key) {
  if (encrypted)
    append_bytes(out, mpq_encrypt(table, bytes, key));
  else
    append_bytes(out, bytes);
}

void append_plain(std::vector<std::uint8_t>& out, const MpqCryptTable& table, std::span<const std::uint8_t> bytes,
                  std::uint32_t flags, std::uint64_t sector_size, std::uint32_t key) {
  if ((flags & kMpqFlagEncrypted) == 0) return append_bytes(out, bytes);
  // A single-unit block is one piece keyed with the file key itself (sector key 0); otherwise each
  // sector gets its own key.
  const std::uint64_t piece_size = single_unit(flags) ? bytes.size() : sector_size;
  const std::uint64_t pieces = sector_count(bytes.size(), piece_size);
  for (std::size_t i = 0; i < pieces; ++i)
    append_bytes(out, mpq_encrypt(table, piece(bytes, piece_size, i), mpq_sector_key(key, static_cast<std::uint32_t>(i))));
}

void append_sectored(std::vector<std::uint8_t>& out, const MpqCryptTable& table, std::uint32_t flags,
                     std::uint32_t key, std::span<const std::vector<std::uint8_t>> sectors) {
  const bool encrypted = (flags & kMpqFlagEncrypted) != 0;
  const bool checksums = (flags & kMpqFlagSectorCrc) != 0;
  const std::size_t n = sectors.size();
  const std::size_t entries = n + (checksums ? 2 : 1);

  std::vector<std::uint8_t> offsets;
  offsets.reserve(4 * entries);
  // Offsets count from the block start and the table comes first, so the first entry is its own
  // length. Three sectors of 100, 200 and 50 bytes with checksums give entries = 5 and the table
  // 20, 120, 320, 370, 382.
  std::uint64_t offset = 4 * entries;
  append_le32(offsets, static_cast<std::uint32_t>(offset));
  for (const auto& sector : sectors) {
    offset += sector.size();
    append_le32(offsets, static_cast<std::uint32_t>(offset));
  }
  // The extra entry marks the end of the checksum table, which holds one 32-bit checksum per
  // sector after the last sector.
  if (checksums) append_le32(offsets, static_cast<std::uint32_t>(offset + 4 * n));

  append_maybe_encrypted(out, table, offsets, encrypted, mpq_offset_table_key(key));
  for (std::size_t i = 0; i < n; ++i)
    append_maybe_encrypted(out, table, sectors[i], encrypted, mpq_sector_key(key, static_cast<std::uint32_t>(i)));
  if (checksums) {
    // Checksums are taken over the units before encryption and are stored unencrypted.
    for (const auto& sector : sectors) append_le32(out, mpq_sector_checksum(sector));
  }
}

}  // namespace

std::size_t compressed_unit_count(std::uint64_t size, std::uint32_t flags, std::uint64_t sector_size) {
  // Uncompressed blocks need no units: append_plain copies or encrypts their bytes directly.
  if (size == 0 || !compressed(flags)) return 0;
  return single_unit(flags) ? 1 : static_cast<std::size_t>(sector_count(size, sector_size));
}

std::vector<std::uint8_t> pack_unit(std::span<const std::uint8_t> bytes, std::uint32_t flags,
                                    std::uint64_t sector_size, std::size_t unit, CompressionStyle compression) {
  const std::uint64_t unit_size = single_unit(flags) ? bytes.size() : sector_size;
  return pack_sector(piece(bytes, unit_size, unit), compression);
}

void append_stored_block(std::vector<std::uint8_t>& out, const MpqCryptTable& table, std::string_view name,
                         std::span<const std::uint8_t> bytes, std::uint32_t flags, std::uint64_t sector_size,
                         std::uint32_t position, std::span<const std::vector<std::uint8_t>> units) {
  if (bytes.empty()) return;
  // Without the encrypted flag the key is 0 and no later step reads it.
  const std::uint32_t key = (flags & kMpqFlagEncrypted) != 0
                                ? mpq_file_key(table, name, flags, position, static_cast<std::uint32_t>(bytes.size()))
                                : 0;
  if (!compressed(flags)) return append_plain(out, table, bytes, flags, sector_size, key);
  // The single unit goes out encrypted with the file key itself, with no offset table.
  if (single_unit(flags)) return append_maybe_encrypted(out, table, units.front(), (flags & kMpqFlagEncrypted) != 0, key);
  append_sectored(out, table, flags, key, units);
}

}  // namespace mpq_pack_detail

std::uint32_t mpq_sector_checksum(std::span<const std::uint8_t> stored_sector) {
  // zlib's running Adler-32 taken from the start value 0 instead of 1.
  return static_cast<std::uint32_t>(adler32(0, stored_sector.data(), static_cast<uInt>(stored_sector.size())));
}

std::vector<std::uint8_t> mpq_pack_file(const MpqCryptTable& table, std::string_view name,
                                        std::span<const std::uint8_t> bytes, std::uint32_t flags,
                                        std::uint64_t sector_size, std::uint32_t position,
                                        CompressionStyle compression) {
  using namespace mpq_pack_detail;
  std::vector<std::vector<std::uint8_t>> units(compressed_unit_count(bytes.size(), flags, sector_size));
  for (std::size_t i = 0; i < units.size(); ++i) units[i] = pack_unit(bytes, flags, sector_size, i, compression);
  std::vector<std::uint8_t> stored;
  append_stored_block(stored, table, name, bytes, flags, sector_size, position, units);
  return stored;
}

}  // namespace gf
