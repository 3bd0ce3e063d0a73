/*
 * Opens the original archive and keeps only its header facts and block table; file data is read
 * later, range by range, bounds-checked against the size taken at parse time.
 * parse_original_archive checks the magic and forms the block table position, adding high bits
 * when the format version is nonzero. It checks that the table lies within the file, reads it and
 * decrypts it once, so block() decodes entries straight from that copy.
 */
#include "cli/build_mpq_original.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace gf {
namespace {

std::uint16_t u16_at(std::span<const std::uint8_t> b, std::size_t at) {
  // Little-endian: the byte at `at` is the low half.
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

}  // namespace

std::uint32_t le32_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::optional<std::uint64_t> OriginalArchive::sector_size() const {
  // 512 is 2^9, so a shift of 55 would give 2^64; 54 is the largest shift that fits.
  if (sector_shift >= 55) return std::nullopt;
  return std::uint64_t{512} << sector_shift;
}

MpqBlockEntry OriginalArchive::block(std::uint64_t index) const {
  // Each entry is four little-endian u32 values in the order position, packed size, unpacked size,
  // flags.
  const std::size_t at = static_cast<std::size_t>(index) * 16;
  return MpqBlockEntry{le32_at(block_table, at), le32_at(block_table, at + 4), le32_at(block_table, at + 8),
                       le32_at(block_table, at + 12)};
}

std::optional<std::vector<std::uint8_t>> OriginalArchive::read(std::uint64_t at, std::uint64_t length) const {
  // Written as length > file_size - at so that at + length cannot overflow; a zero length at the
  // very end is allowed.
  if (at > file_size || length > file_size - at) return std::nullopt;
  auto bytes = read_at(file, at, length);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

Result<MpqFile> open_original_file(const std::filesystem::path& path) {
  MpqFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.fd() < 0) return fail(errno_text(errno));
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) return fail(errno_text(errno));
  // fstat succeeds on a folder, so that case is refused explicitly with the EISDIR text.
  if (S_ISDIR(st.st_mode)) return fail(errno_text(EISDIR));
  return file;
}

Result<OriginalArchive> parse_original_archive(MpqFile file, const MpqCryptTable& table) {
  OriginalArchive original;
  original.file = std::move(file);
  struct stat st {};
  if (::fstat(original.file.fd(), &st) != 0) return fail(errno_text(errno));
  original.file_size = static_cast<std::uint64_t>(st.st_size);
  // 32 bytes cover every field read for format version 0; up to 44 are read below so that the
  // version-1 high bits can be reached.
  if (original.file_size < 32) return fail("not an MPQ file");
  const auto header = read_at(original.file, 0, std::min<std::uint64_t>(original.file_size, 44));
  if (!header) return fail(header.error());
  if (le32_at(*header, 0) != kMpqMagic) return fail("not an MPQ file");
  const std::uint16_t format_version = u16_at(*header, 0x0C);
  std::uint64_t block_table_pos = le32_at(*header, 0x14);
  const std::uint64_t block_count = le32_at(*header, 0x1C);
  if (format_version != 0) {
    if (header->size() < 44) return fail("short MPQ header v1");
    // Bits 32 to 47 of the block table position come from the u16 at 0x2A.
    block_table_pos |= std::uint64_t{u16_at(*header, 0x2A)} << 32;
  }
  // block_count is below 2^32 and the position below 2^48, so this sum cannot overflow 64 bits.
  if (block_table_pos + block_count * 16 > original.file_size) return fail("hash/block table out of bounds");

  // The raw shift byte at 0x0E is kept as is; sector_size() turns down values it cannot make into
  // a size.
  original.sector_shift = (*header)[0x0E];
  original.block_count = block_count;
  auto stored = read_at(original.file, block_table_pos, block_count * 16);
  if (!stored) return fail(stored.error());
  original.block_table = std::move(*stored);
  mpq_decrypt_in_place(table, original.block_table, mpq_block_table_key(table));
  return original;
}

}  // namespace gf
