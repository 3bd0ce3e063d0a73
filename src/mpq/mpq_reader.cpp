#include "mpq/mpq_reader.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>

#include "common/bytes.h"
#include "common/errno_text.h"
#include "common/regular_file.h"

namespace gf {

namespace {

const MpqCryptTable& crypt_table() {
  static const MpqCryptTable table;
  return table;
}

bool is_compressed(std::uint32_t flags) { return (flags & (kMpqFlagImplode | kMpqFlagCompress)) != 0; }

// Output room is added as the stream fills it: one chunk first, then as much again as it
// holds, never beyond `room`. What a block declares is only a limit, so a stream of garbage
// behind a size of 4 GiB costs one chunk before it fails, not the gigabytes it claims.
constexpr std::uint64_t kInflateChunk = 64u << 10;

// Inflates one whole zlib stream; succeeds only when the stream ends within `room` output
// bytes.
std::optional<std::vector<std::uint8_t>> inflate_stream(std::span<const std::uint8_t> in, std::uint64_t room) {
  if (in.size() > std::numeric_limits<uInt>::max()) return std::nullopt;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return std::nullopt;
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());

  std::vector<std::uint8_t> out;
  std::size_t filled = 0;
  int rc = Z_OK;
  while (rc == Z_OK) {
    if (filled == out.size() && out.size() < room) {
      // Reserved first: a resize alone may double the capacity past `room`.
      const std::uint64_t step = std::max<std::uint64_t>(kInflateChunk, filled);
      const auto grown = static_cast<std::size_t>(std::min(room, filled + step));
      out.reserve(grown);
      out.resize(grown);
    }
    const std::size_t space = std::min<std::size_t>(out.size() - filled, std::numeric_limits<uInt>::max());
    zs.next_out = out.data() + filled;
    zs.avail_out = static_cast<uInt>(space);
    // Z_OK is progress; once the room is used up, a stream that wants more output gives
    // Z_BUF_ERROR on the next call, one that only has its end left gives Z_STREAM_END.
    rc = inflate(&zs, Z_NO_FLUSH);
    filled += space - zs.avail_out;
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) return std::nullopt;
  out.resize(filled);
  return out;
}

// Exactly `length` bytes at `offset` of the archive, from its file or its bytes in memory.
Result<std::vector<std::uint8_t>> read_stored(const MpqArchive& archive, std::uint64_t offset, std::uint64_t length) {
  if (!archive.bytes) return read_at(archive.file, offset, length);
  const auto& all = *archive.bytes;
  if (offset > all.size() || length > all.size() - offset) return fail("unexpected end of file");
  const auto begin = all.begin() + static_cast<std::ptrdiff_t>(offset);
  return std::vector<std::uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(length));
}

// The stored bytes of a block; any read failure makes the file absent.
std::optional<std::vector<std::uint8_t>> read_block(const MpqArchive& archive, std::uint32_t position,
                                                    std::uint64_t length) {
  auto bytes = read_stored(archive, position, length);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

using BlockEntry = MpqBlockEntry;

// Which tables an opened archive keeps.
enum class Tables { HashAndBlock, BlockOnly };

// The header and the tables, once file_size and the archive's bytes are in place.
Status read_tables(MpqArchive& archive, Tables tables) {
  if (archive.file_size < 32) return fail("not an MPQ file");

  const auto header = read_stored(archive, 0, 32);
  if (!header) return fail("short MPQ header");
  if (load_le32(*header, 0) != kMpqMagic) return fail("not an MPQ file");

  const std::uint16_t version = load_le16(*header, 0x0C);
  const unsigned shift = (*header)[0x0E];
  std::uint64_t hash_pos = load_le32(*header, 0x10);
  std::uint64_t block_pos = load_le32(*header, 0x14);
  archive.hash_count = load_le32(*header, 0x18);
  archive.block_count = load_le32(*header, 0x1C);
  archive.sector_size = shift < 55 ? std::uint64_t{512} << shift : 0;
  if (version != 0) {
    const auto high = read_stored(archive, 0x28, 4);
    if (!high) return fail("short MPQ header v1");
    hash_pos += static_cast<std::uint64_t>(load_le16(*high, 0)) << 32;
    block_pos += static_cast<std::uint64_t>(load_le16(*high, 2)) << 32;
  }

  const bool with_hashes = tables == Tables::HashAndBlock;
  if (!with_hashes) archive.hash_count = 0;
  if (block_pos + archive.block_count * 16 > archive.file_size ||
      (with_hashes && hash_pos + archive.hash_count * 16 > archive.file_size))
    return fail("hash/block table out of bounds");

  // The tables lie inside the archive (checked above); each is read into one buffer of its
  // size and decrypted there.
  if (with_hashes) {
    auto hashes = read_stored(archive, hash_pos, archive.hash_count * 16);
    if (!hashes) return fail("hash table read failed");
    archive.hash_table = std::move(*hashes);
  }
  auto blocks = read_stored(archive, block_pos, archive.block_count * 16);
  if (!blocks) return fail("block table read failed");
  archive.block_table = std::move(*blocks);

  const auto& table = crypt_table();
  mpq_decrypt_in_place(table, archive.hash_table, mpq_hash_table_key(table));
  mpq_decrypt_in_place(table, archive.block_table, mpq_block_table_key(table));
  return {};
}

// Walks the probe chain of `name`; the first slot that matches both name checks wins.
std::optional<std::uint32_t> find_block_index(const MpqArchive& archive, std::string_view name) {
  if (archive.hash_count == 0) return std::nullopt;
  const auto& table = crypt_table();
  const std::uint64_t mask = archive.hash_count - 1;
  const std::uint32_t h0 = mpq_hash_string(table, name, kMpqHashTableIndex);
  const std::uint32_t ha = mpq_hash_string(table, name, kMpqHashNameA);
  const std::uint32_t hb = mpq_hash_string(table, name, kMpqHashNameB);
  std::uint64_t slot = h0 & mask;
  for (std::uint64_t examined = 0; examined < archive.hash_count; ++examined) {
    const std::size_t at = static_cast<std::size_t>(slot) * 16;
    const std::uint32_t block_index = load_le32(archive.hash_table, at + 12);
    if (block_index == kMpqFreeSlot) return std::nullopt;
    if (load_le32(archive.hash_table, at) == ha && load_le32(archive.hash_table, at + 4) == hb &&
        block_index <= 0xFFFFFFFD)
      return block_index;
    slot = (slot + 1) & mask;
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> read_plain(const MpqArchive& archive, const BlockEntry& block,
                                                    std::string_view name) {
  auto bytes = read_block(archive, block.file_position, block.unpacked_size);
  if (!bytes || !(block.flags & kMpqFlagEncrypted)) return bytes;
  if (archive.sector_size == 0) return std::nullopt;
  const auto& table = crypt_table();
  const std::uint32_t key = mpq_file_key(table, name, block.flags, block.file_position, block.unpacked_size);
  std::vector<std::uint8_t> out;
  out.reserve(bytes->size());
  const std::span<const std::uint8_t> all(*bytes);
  std::uint32_t index = 0;
  for (std::size_t start = 0; start < all.size(); start += archive.sector_size, ++index) {
    const std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(archive.sector_size, all.size() - start));
    const auto piece = mpq_decrypt(table, all.subspan(start, len), mpq_sector_key(key, index));
    out.insert(out.end(), piece.begin(), piece.end());
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> read_sectored(const MpqArchive& archive, const BlockEntry& block,
                                                       std::string_view name) {
  if (archive.sector_size == 0) return std::nullopt;
  const auto& table = crypt_table();
  const std::uint64_t sectors = (block.unpacked_size - 1ull) / archive.sector_size + 1;
  const std::uint64_t entries = sectors + ((block.flags & kMpqFlagSectorCrc) ? 2 : 1);
  auto offsets = read_block(archive, block.file_position, entries * 4);
  if (!offsets) return std::nullopt;
  const std::uint32_t key = mpq_file_key(table, name, block.flags, block.file_position, block.unpacked_size);
  if (block.flags & kMpqFlagEncrypted) offsets = mpq_decrypt(table, *offsets, mpq_offset_table_key(key));
  const std::uint32_t span_length = load_le32(*offsets, static_cast<std::size_t>(entries - 1) * 4);
  auto span = read_block(archive, block.file_position, span_length);
  if (!span) return std::nullopt;
  return mpq_decode_sectors(table, *span, block.unpacked_size, block.flags, archive.sector_size, key, *offsets);
}

}  // namespace

Result<std::vector<std::uint8_t>> read_at(const UniqueFd& file, std::uint64_t offset, std::uint64_t length) {
  constexpr auto kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  if (offset > kMaxOffset || length > kMaxOffset - offset) return fail(errno_text(EINVAL));
  // A length taken from a damaged table must cost no memory the file cannot fill: it is
  // measured against the file before the one allocation of its size.
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return fail(errno_text(errno));
  const auto file_size = static_cast<std::uint64_t>(st.st_size);
  if (S_ISREG(st.st_mode) && length != 0 && (offset > file_size || length > file_size - offset))
    return fail("unexpected end of file");
  std::vector<std::uint8_t> out(static_cast<std::size_t>(length));
  std::size_t filled = 0;
  while (filled < out.size()) {
    // Positioned: the descriptor's own position is neither used nor moved, so reads of one
    // open archive never disturb each other.
    const ssize_t n = ::pread(file.get(), out.data() + filled, out.size() - filled, static_cast<off_t>(offset + filled));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    if (n == 0) return fail("unexpected end of file");
    filled += static_cast<std::size_t>(n);
  }
  return out;
}

namespace {

Result<MpqArchive> open_file(const std::filesystem::path& path, Tables tables) {
  MpqArchive archive;
  // The descriptor closes itself on every early return below. Opening never waits: a FIFO
  // named like an archive would otherwise hold the caller until some writer came. A FIFO or
  // a device has a size of 0 by its metadata, so it is refused below as no MPQ file.
  auto opened = open_without_waiting(path);
  if (!opened) return fail(std::move(opened).error());
  archive.file = std::move(*opened);
  struct stat st {};
  if (::fstat(archive.file.get(), &st) != 0) return fail(errno_text(errno));
  archive.file_size = static_cast<std::uint64_t>(st.st_size);
  if (auto read = read_tables(archive, tables); !read) return fail(read.error());
  return archive;
}

}  // namespace

Result<MpqArchive> mpq_open(const std::filesystem::path& path) { return open_file(path, Tables::HashAndBlock); }

Result<MpqArchive> mpq_open_blocks(const std::filesystem::path& path) { return open_file(path, Tables::BlockOnly); }

Result<MpqArchive> mpq_open_bytes(std::vector<std::uint8_t> bytes) {
  MpqArchive archive;
  archive.file_size = bytes.size();
  archive.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  if (auto tables = read_tables(archive, Tables::HashAndBlock); !tables) return fail(tables.error());
  return archive;
}

MpqBlockEntry mpq_block_entry(const MpqArchive& archive, std::uint64_t index) {
  const std::size_t at = static_cast<std::size_t>(index) * 16;
  return MpqBlockEntry{load_le32(archive.block_table, at), load_le32(archive.block_table, at + 4),
                       load_le32(archive.block_table, at + 8), load_le32(archive.block_table, at + 12)};
}

std::optional<std::uint64_t> mpq_find_block(const MpqArchive& archive, std::string_view name) {
  return find_block_index(archive, name);
}

std::optional<std::vector<std::uint8_t>> mpq_read_file(const MpqArchive& archive, std::string_view name,
                                                       std::uint64_t largest) {
  const auto index = find_block_index(archive, name);
  if (!index) return std::nullopt;
  return mpq_read_block(archive, *index, name, largest);
}

std::optional<std::vector<std::uint8_t>> mpq_read_block(const MpqArchive& archive, std::uint64_t index,
                                                        std::string_view name, std::uint64_t largest) {
  if (index >= archive.block_count) return std::nullopt;
  const BlockEntry block = mpq_block_entry(archive, index);
  // No decoder gives more than the declared size, so a bound on it bounds what is inflated.
  if (block.unpacked_size > largest) return std::nullopt;
  if (block.unpacked_size == 0) return std::vector<std::uint8_t>{};

  if (block.flags & kMpqFlagSingleUnit) {
    const std::uint32_t length = is_compressed(block.flags) ? block.packed_size : block.unpacked_size;
    const auto stored = read_block(archive, block.file_position, length);
    if (!stored) return std::nullopt;
    return mpq_decode_single(crypt_table(), *stored, block.file_position, block.unpacked_size, block.flags, name);
  }
  if (!is_compressed(block.flags)) return read_plain(archive, block, name);
  return read_sectored(archive, block, name);
}

std::optional<std::vector<std::uint8_t>> mpq_decode_sectors(const MpqCryptTable& table,
                                                            std::span<const std::uint8_t> stored,
                                                            std::uint32_t unpacked_size, std::uint32_t flags,
                                                            std::uint64_t sector_size, std::uint32_t file_key,
                                                            std::span<const std::uint8_t> offset_table) {
  if (unpacked_size == 0 || sector_size == 0) return std::nullopt;
  const std::uint64_t sectors = (unpacked_size - 1ull) / sector_size + 1;
  if (offset_table.size() / 4 < sectors + 1) return std::nullopt;

  std::vector<std::uint8_t> out;
  // The size comes from the block table; reserve no more than a sane first guess of it.
  out.reserve(std::min<std::uint32_t>(unpacked_size, 1u << 24));
  std::uint64_t remaining = unpacked_size;
  for (std::uint64_t i = 0; i < sectors; ++i) {
    const std::uint32_t start = load_le32(offset_table, static_cast<std::size_t>(i) * 4);
    const std::uint32_t end = load_le32(offset_table, static_cast<std::size_t>(i + 1) * 4);
    if (end < start || end > stored.size()) return std::nullopt;
    std::span<const std::uint8_t> piece = stored.subspan(start, end - start);
    std::vector<std::uint8_t> decrypted;
    if (flags & kMpqFlagEncrypted) {
      decrypted = mpq_decrypt(table, piece, mpq_sector_key(file_key, static_cast<std::uint32_t>(i)));
      piece = decrypted;
    }
    // The sector's own share of the file: the sector size, or what remains for the last one.
    const std::uint64_t share = std::min(sector_size, remaining);
    // Stored at the full sector size, or at what remains of the file, a sector is raw
    // (compressing did not make it smaller). It gives its share and no more: a last sector
    // padded to the sector size carries bytes that are no part of the file, and no sector
    // may give more than the file declares (callers bound a read by that size). Any other
    // length is a method byte and a stream.
    if (piece.size() == sector_size || piece.size() == remaining) {
      const auto given = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(piece.size(), share));
      out.insert(out.end(), piece.begin(), piece.begin() + given);
    } else {
      if (piece.empty()) return std::nullopt;
      // A stream that gives more than the share is a damaged block, refused before it can
      // cost more memory than the file declares.
      const auto inflated = inflate_stream(piece.subspan(1), share);
      if (!inflated) return std::nullopt;
      out.insert(out.end(), inflated->begin(), inflated->end());
    }
    remaining -= share;
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> mpq_decode_single(const MpqCryptTable& table,
                                                           std::span<const std::uint8_t> stored,
                                                           std::uint32_t file_position, std::uint32_t unpacked_size,
                                                           std::uint32_t flags, std::string_view name) {
  std::vector<std::uint8_t> copy(stored.begin(), stored.end());
  if (flags & kMpqFlagEncrypted)
    copy = mpq_decrypt(table, copy, mpq_file_key(table, name, flags, file_position, unpacked_size));
  if (!is_compressed(flags)) return copy;
  // A writer keeps the compression flag but stores the bytes as they are when compressing did
  // not make them smaller (a 1-byte file, for one): stored at exactly the unpacked size, those
  // bytes are the file. Any other length, a longer one too, is a method byte and a stream.
  if (copy.size() == unpacked_size) return copy;
  if (copy.size() < 2) return std::nullopt;
  // As with a sector: more than the unpacked size is a damaged block.
  return inflate_stream(std::span<const std::uint8_t>(copy).subspan(1), unpacked_size);
}

}  // namespace gf
