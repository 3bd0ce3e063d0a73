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
bool encrypted(std::uint32_t flags) { return (flags & kMpqFlagEncrypted) != 0; }
// Sector checksums belong to sectored compressed blocks only.
bool checksummed(std::uint32_t flags) {
  return compressed(flags) && !single_unit(flags) && (flags & kMpqFlagSectorCrc) != 0;
}

std::uint64_t piece_count(std::uint64_t size, std::uint64_t piece_size) { return (size - 1) / piece_size + 1; }

// Compressed units and encrypted plain pieces are sectors, or the whole file of a
// single-unit block.
std::uint64_t piece_size(std::uint64_t size, const BlockLayout& layout) {
  return single_unit(layout.flags) ? size : layout.sector_size;
}

template <typename Byte>
std::span<Byte> piece(std::span<Byte> bytes, std::uint64_t size, std::size_t index) {
  const std::uint64_t start = index * size;
  return bytes.subspan(start, std::min<std::uint64_t>(size, bytes.size() - start));
}

}  // namespace

BlockLayout block_layout(const MpqCryptTable& table, std::string_view name, std::uint64_t size, std::uint32_t flags,
                         std::uint64_t sector_size, std::uint32_t position, CompressionStyle compression) {
  BlockLayout layout{flags, sector_size, compression, 0};
  if (encrypted(flags)) layout.key = mpq_file_key(table, name, flags, position, static_cast<std::uint32_t>(size));
  return layout;
}

StoredBlock start_block(std::vector<std::uint8_t> bytes, const BlockLayout& layout) {
  StoredBlock block;
  block.bytes = std::move(bytes);
  if (!block.bytes.empty() && compressed(layout.flags)) {
    block.units.resize(static_cast<std::size_t>(piece_count(block.bytes.size(), piece_size(block.bytes.size(), layout))));
    if (checksummed(layout.flags)) block.checksums.resize(4 * block.units.size());
  }
  return block;
}

std::size_t work_unit_count(const StoredBlock& block, const BlockLayout& layout) {
  if (block.bytes.empty()) return 0;
  if (compressed(layout.flags)) return block.units.size();
  if (!encrypted(layout.flags)) return 0;
  return static_cast<std::size_t>(piece_count(block.bytes.size(), piece_size(block.bytes.size(), layout)));
}

void pack_work_unit(const MpqCryptTable& table, const BlockLayout& layout, StoredBlock& block, std::size_t unit) {
  const std::uint64_t size = piece_size(block.bytes.size(), layout);
  const auto key = mpq_sector_key(layout.key, static_cast<std::uint32_t>(unit));
  if (!compressed(layout.flags)) return mpq_encrypt_in_place(table, piece(std::span(block.bytes), size, unit), key);
  auto& stored = block.units[unit] = pack_sector(piece(std::span<const std::uint8_t>(block.bytes), size, unit),
                                                 layout.compression);
  // Checksums are taken on the stored sector before it is encrypted.
  if (checksummed(layout.flags)) store_le32(block.checksums.data() + 4 * unit, mpq_sector_checksum(stored));
  if (encrypted(layout.flags)) mpq_encrypt_in_place(table, stored, key);
}

void finish_block(const MpqCryptTable& table, const BlockLayout& layout, StoredBlock& block) {
  if (block.units.empty() || single_unit(layout.flags)) return;
  const std::size_t n = block.units.size();
  const bool checksums = checksummed(layout.flags);
  const std::size_t entries = n + (checksums ? 2 : 1);
  block.offsets.clear();
  block.offsets.reserve(4 * entries);
  std::uint64_t offset = 4 * entries;
  append_le32(block.offsets, static_cast<std::uint32_t>(offset));
  for (const auto& unit : block.units) {
    offset += unit.size();
    append_le32(block.offsets, static_cast<std::uint32_t>(offset));
  }
  if (checksums) append_le32(block.offsets, static_cast<std::uint32_t>(offset + 4 * n));
  if (encrypted(layout.flags)) mpq_encrypt_in_place(table, block.offsets, mpq_offset_table_key(layout.key));
}

std::vector<std::span<const std::uint8_t>> stored_pieces(const StoredBlock& block, const BlockLayout& layout) {
  if (block.bytes.empty()) return {};
  if (!compressed(layout.flags)) return {block.bytes};
  if (single_unit(layout.flags)) return {block.units.front()};
  std::vector<std::span<const std::uint8_t>> pieces;
  pieces.reserve(block.units.size() + 2);
  pieces.emplace_back(block.offsets);
  for (const auto& unit : block.units) pieces.emplace_back(unit);
  if (!block.checksums.empty()) pieces.emplace_back(block.checksums);
  return pieces;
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
  const BlockLayout layout = block_layout(table, name, bytes.size(), flags, sector_size, position, compression);
  StoredBlock block = start_block(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), layout);
  for (std::size_t i = 0; i < work_unit_count(block, layout); ++i) pack_work_unit(table, layout, block, i);
  finish_block(table, layout, block);
  std::vector<std::uint8_t> stored;
  for (const auto piece : stored_pieces(block, layout)) stored.insert(stored.end(), piece.begin(), piece.end());
  return stored;
}

}  // namespace gf
