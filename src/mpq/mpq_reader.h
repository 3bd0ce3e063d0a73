#pragma once
// Reads single files out of an MPQ archive (format version 0, and version 1 headers as far
// as their table positions go).
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/unique_fd.h"
#include "mpq/mpq_crypt.h"
#include "mpq/mpq_format.h"

namespace gf {

// One row of the block table.
struct MpqBlockEntry {
  std::uint32_t file_position = 0;
  std::uint32_t packed_size = 0;
  std::uint32_t unpacked_size = 0;
  std::uint32_t flags = 0;
};

// An open archive: its decrypted tables, its sizes and where its bytes are (an open file, or
// the whole archive in memory). Never changed after opening; every read of the file is
// positioned, so one open archive serves any number of reads, from any thread.
struct MpqArchive {
  std::vector<std::uint8_t> hash_table;   // hash_count x 16 bytes
  std::vector<std::uint8_t> block_table;  // block_count x 16 bytes
  std::uint64_t file_size = 0;
  std::uint64_t hash_count = 0;
  std::uint64_t block_count = 0;
  // 512 << shift; 0 when the shift leaves no size that fits 64 bits.
  std::uint64_t sector_size = 0;
  UniqueFd file;  // read-only; its file position is never used
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // the archive, when opened from memory
};

Result<MpqArchive> mpq_open(const std::filesystem::path& path);

// The archive for reading blocks by their index: its hash table is neither checked nor
// read, so no name is found in it (hash_count is 0).
Result<MpqArchive> mpq_open_blocks(const std::filesystem::path& path);

// The archive whose bytes are all of `bytes`; they stay with it (and its clones).
Result<MpqArchive> mpq_open_bytes(std::vector<std::uint8_t> bytes);

// The block-table row at `index`, which must be below block_count.
MpqBlockEntry mpq_block_entry(const MpqArchive& archive, std::uint64_t index);

// No bound on the size of a file read.
inline constexpr std::uint64_t kMpqAnySize = std::numeric_limits<std::uint64_t>::max();

// The file of block `index`; `name` is its '\'-separated name in the archive, which gives its
// key. Nothing when the index is out of range, the data cannot be decoded, or the block
// declares more than `largest` bytes: a caller that knows the size it needs learns that a
// file is longer from the block table, before anything is read or inflated.
std::optional<std::vector<std::uint8_t>> mpq_read_block(const MpqArchive& archive, std::uint64_t index,
                                                        std::string_view name, std::uint64_t largest = kMpqAnySize);

// The file's bytes, or nothing when the name is not there, its data cannot be decoded, or it
// declares more than `largest` bytes (as for mpq_read_block).
std::optional<std::vector<std::uint8_t>> mpq_read_file(const MpqArchive& archive, std::string_view name,
                                                       std::uint64_t largest = kMpqAnySize);

// The block index the hash table gives `name`, or nothing when the name is not there. The
// index may lie beyond the block table (mpq_read_block then gives nothing).
std::optional<std::uint64_t> mpq_find_block(const MpqArchive& archive, std::string_view name);

// Exactly `length` bytes at `offset`, by positioned reads: the file position stays where it
// was. An early end of file is an error.
Result<std::vector<std::uint8_t>> read_at(const UniqueFd& file, std::uint64_t offset, std::uint64_t length);

// Decodes a sectored file. `stored` is the file's whole stored span (it begins with the offset
// table); `offset_table` is that table already decrypted, as little-endian u32 entries;
// `file_key` is the key after the key-adjust rule. A sector stored at the sector size or at
// what remains of the unpacked size is raw and taken whole (a padded last sector too); any
// other is inflated, and one that inflates to more than its share of the file makes the file
// absent (a damaged block).
std::optional<std::vector<std::uint8_t>> mpq_decode_sectors(const MpqCryptTable& table,
                                                            std::span<const std::uint8_t> stored,
                                                            std::uint32_t unpacked_size, std::uint32_t flags,
                                                            std::uint64_t sector_size, std::uint32_t file_key,
                                                            std::span<const std::uint8_t> offset_table);

// Decodes a single-unit file; the key comes from `name` (its in-archive name). A compressed
// one stored at exactly its unpacked size is raw; any other is inflated, and a stream that
// inflates to more than the unpacked size makes the file absent.
std::optional<std::vector<std::uint8_t>> mpq_decode_single(const MpqCryptTable& table,
                                                           std::span<const std::uint8_t> stored,
                                                           std::uint32_t file_position, std::uint32_t unpacked_size,
                                                           std::uint32_t flags, std::string_view name);

}  // namespace gf
