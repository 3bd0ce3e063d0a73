#pragma once
// The archive that a recipe describes, as "build-mpq" keeps it: the whole
// file in memory, its decrypted block table and its sector-size shift.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/result.h"
#include "mpq/mpq_crypt.h"

namespace gf {

struct MpqBlockEntry {
  std::uint32_t file_position = 0;
  std::uint32_t packed_size = 0;
  std::uint32_t unpacked_size = 0;
  std::uint32_t flags = 0;
};

struct OriginalArchive {
  std::vector<std::uint8_t> bytes;
  std::uint64_t block_count = 0;
  std::vector<std::uint8_t> block_table;  // decrypted, block_count x 16 bytes
  std::uint8_t sector_shift = 0;

  // 512 << shift, or absent when that does not fit 64 bits.
  std::optional<std::uint64_t> sector_size() const;
  // The entry at `index`, which must be below `block_count`.
  MpqBlockEntry block(std::uint64_t index) const;
};

// The little-endian u32 at `at`, which must lie within `bytes`.
std::uint32_t le32_at(std::span<const std::uint8_t> bytes, std::size_t at);

// Takes the header and the block table from the archive's bytes; the hash
// table is not looked at.
Result<OriginalArchive> parse_original_archive(std::vector<std::uint8_t> bytes, const MpqCryptTable& table);

}  // namespace gf
