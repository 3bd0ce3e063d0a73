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

// Packing runs in two steps so that the slow one can spread over threads: each compressed
// unit (a sector, or the whole file of a single-unit block) is packed on its own, without
// knowing where the block will land; then the block is assembled at its position, where the
// offset table, checksums and encryption (whose key may depend on the position) are added.

// How many units of the block are compressed; 0 when the block is stored plain.
std::size_t compressed_unit_count(std::uint64_t size, std::uint32_t flags, std::uint64_t sector_size);

// The stored form of unit `unit` (see pack_sector).
std::vector<std::uint8_t> pack_unit(std::span<const std::uint8_t> bytes, std::uint32_t flags,
                                    std::uint64_t sector_size, std::size_t unit, CompressionStyle compression);

// Appends the block's stored form to `out`; `units` holds every compressed unit in order.
void append_stored_block(std::vector<std::uint8_t>& out, const MpqCryptTable& table, std::string_view name,
                         std::span<const std::uint8_t> bytes, std::uint32_t flags, std::uint64_t sector_size,
                         std::uint32_t position, std::span<const std::vector<std::uint8_t>> units);

}  // namespace mpq_pack_detail
}  // namespace gf
