#pragma once
// The stored form of one MPQ block: plain, or sectors behind an offset table, with optional
// sector checksums and encryption.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "mpq/mpq_crypt.h"
#include "mpq/recipe.h"

namespace gf {

// `position` is where the block begins in the archive (it enters key-adjusted file keys).
// A block with the single-unit flag is stored as one piece: the whole file, compressed like
// one sector when a compression flag is set, encrypted with the file key.
std::vector<std::uint8_t> mpq_pack_file(const MpqCryptTable& table, std::string_view name,
                                        std::span<const std::uint8_t> bytes, std::uint32_t flags,
                                        std::uint64_t sector_size, std::uint32_t position,
                                        CompressionStyle compression);

// Adler-32 of a stored sector with the start value 0 (a = b = 0), as MPQ sector checksums use.
std::uint32_t mpq_sector_checksum(std::span<const std::uint8_t> stored_sector);

namespace mpq_pack_detail {

// Packing runs in steps so that the slow ones can spread over threads. Where a block lands
// is known before it is packed (every stored length is fixed by the recipe), so its file key
// is too: each work unit (a compressed sector, the whole file of a single-unit block, or a
// piece of a plain encrypted file) is compressed, checksummed and encrypted on its own; then
// the caller adds the sector offset table and hands the pieces on in order.

// How a block is stored, worked out before any of its bytes are packed.
struct BlockLayout {
  std::uint32_t flags = 0;
  std::uint64_t sector_size = 0;
  CompressionStyle compression = CompressionStyle::Raw;
  std::uint32_t key = 0;  // file key after the key-adjust rule; 0 when not encrypted
};

BlockLayout block_layout(const MpqCryptTable& table, std::string_view name, std::uint64_t size, std::uint32_t flags,
                         std::uint64_t sector_size, std::uint32_t position, CompressionStyle compression);

// A block on its way to its stored form.
struct StoredBlock {
  std::vector<std::uint8_t> bytes;               // the file as supplied; plain pieces are encrypted here
  std::vector<std::vector<std::uint8_t>> units;  // compressed units, encrypted when the block is
  std::vector<std::uint8_t> checksums;           // sector checksum table (checksum flag only)
  std::vector<std::uint8_t> offsets;             // sector offset table, encrypted when the block is
};

// Makes a block ready for its work units: sizes its unit and checksum lists.
StoredBlock start_block(std::vector<std::uint8_t> bytes, const BlockLayout& layout);

// How many work units the block has; 0 when there is nothing to compress or encrypt.
std::size_t work_unit_count(const StoredBlock& block, const BlockLayout& layout);

// Packs work unit `unit`. Distinct units of one block may be packed at the same time.
void pack_work_unit(const MpqCryptTable& table, const BlockLayout& layout, StoredBlock& block, std::size_t unit);

// Adds the sector offset table once every work unit is packed.
void finish_block(const MpqCryptTable& table, const BlockLayout& layout, StoredBlock& block);

// The finished block's stored form, as the pieces that follow each other in the archive.
std::vector<std::span<const std::uint8_t>> stored_pieces(const StoredBlock& block, const BlockLayout& layout);

}  // namespace mpq_pack_detail
}  // namespace gf
