#include "cli/build_mpq_original.h"

#include "mpq/mpq_reader.h"

namespace gf {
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

}  // namespace gf
