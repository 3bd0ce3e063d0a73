#pragma once
// The archive that a recipe describes, as "build-mpq" keeps it: the open
// file (read where needed, never held whole), its decrypted block table and
// its sector-size shift.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "common/result.h"
#include "mpq/mpq_crypt.h"
#include "mpq/mpq_reader.h"

namespace gf {

struct MpqBlockEntry {
  std::uint32_t file_position = 0;
  std::uint32_t packed_size = 0;
  std::uint32_t unpacked_size = 0;
  std::uint32_t flags = 0;
};

struct OriginalArchive {
  MpqFile file;
  std::uint64_t file_size = 0;
  std::uint64_t block_count = 0;
  std::vector<std::uint8_t> block_table;  // decrypted, block_count x 16 bytes
  std::uint8_t sector_shift = 0;

  // 512 << shift, or absent when that does not fit 64 bits.
  std::optional<std::uint64_t> sector_size() const;
  // The entry at `index`, which must be below `block_count`.
  MpqBlockEntry block(std::uint64_t index) const;
  // The bytes [at, at + length) of the file, or nothing when they reach past its end or
  // cannot be read.
  std::optional<std::vector<std::uint8_t>> read(std::uint64_t at, std::uint64_t length) const;
};

// The little-endian u32 at `at`, which must lie within `bytes`.
std::uint32_t le32_at(std::span<const std::uint8_t> bytes, std::size_t at);

// The file opened for reading, or the system's error text (a folder is refused
// as reading it would be).
Result<MpqFile> open_original_file(const std::filesystem::path& path);

// Takes the header and the block table from the open archive; the hash table
// is not looked at.
Result<OriginalArchive> parse_original_archive(MpqFile file, const MpqCryptTable& table);

}  // namespace gf
