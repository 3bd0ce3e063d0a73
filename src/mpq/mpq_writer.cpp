#include "mpq/mpq_writer.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <optional>
#include <string>
#include <thread>

#include "common/bytes.h"
#include "mpq/mpq_pack_file.h"
#include "mpq/mpq_format.h"
#include "mpq/parallel_block_packer.h"

namespace gf {
namespace {

constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kEntryBytes = 16;
// 512 << 55 and beyond leave no sector size in 64 bits.
constexpr unsigned kMaxSectorShift = 54;

// "block {} ({})": how messages name a row.
std::string block_label(const RecipeRow& row) {
  return "block " + std::to_string(row.block_index) + " (" + row.name + ")";
}

std::uint64_t header_size(const RecipeMeta& meta) { return meta.fmt != 0 ? 44 : 32; }

std::size_t deleted_slots_below(const RecipeMeta& meta) {
  std::vector<std::uint16_t> slots;
  for (const std::uint16_t slot : meta.deleted)
    if (slot < meta.htc) slots.push_back(slot);
  std::sort(slots.begin(), slots.end());
  return static_cast<std::size_t>(std::unique(slots.begin(), slots.end()) - slots.begin());
}

// Refuses what the 32-bit fields of the format or the hash placement cannot hold. Stored
// lengths must equal the recipe's packed sizes, so the archive size is known beforehand.
Result<std::uint64_t> planned_archive_size(const RecipeMeta& meta, std::span<const RecipeRow> rows) {
  if (meta.bshift > kMaxSectorShift) return fail("sector size shift " + std::to_string(meta.bshift) + " is too large");
  if (!std::has_single_bit(meta.htc))
    return fail("hash table size " + std::to_string(meta.htc) + " is not a power of two");
  const std::size_t deleted = deleted_slots_below(meta);
  if (meta.htc <= rows.size() + deleted)
    return fail("hash table of " + std::to_string(meta.htc) + " slots is too small for " +
                std::to_string(rows.size()) + " files and " + std::to_string(deleted) + " deleted slots");
  std::uint64_t size = header_size(meta) + std::uint64_t{meta.htc} * kEntryBytes + rows.size() * kEntryBytes;
  for (const RecipeRow& row : rows) {
    if (row.unpacked_size > kMax32)
      return fail(block_label(row) + ": unpacked size " + std::to_string(row.unpacked_size) +
                  " does not fit in 32 bits");
    if (row.packed_size > kMax32)
      return fail(block_label(row) + ": packed size " + std::to_string(row.packed_size) + " does not fit in 32 bits");
    size += row.packed_size;
  }
  if (size > kMax32) return fail("archive of " + std::to_string(size) + " bytes does not fit in 32 bits");
  return size;
}

struct PlacedBlock {
  std::uint32_t position;
  std::uint32_t stored_length;
};

void store_slot(std::vector<std::uint8_t>& hash_table, std::size_t slot, std::uint32_t name_a, std::uint32_t name_b,
                std::uint32_t locale_word, std::uint32_t block_index) {
  std::uint8_t* at = hash_table.data() + slot * kEntryBytes;
  store_le32(at, name_a);
  store_le32(at + 4, name_b);
  store_le32(at + 8, locale_word);
  store_le32(at + 12, block_index);
}

std::vector<std::uint8_t> build_hash_table(const MpqCryptTable& table, const RecipeMeta& meta,
                                           std::span<const RecipeRow> rows) {
  std::vector<std::uint8_t> hash_table(std::size_t{meta.htc} * kEntryBytes, 0xFF);
  if (meta.freeplatform != 0xFFFF) {
    for (std::size_t slot = 0; slot < meta.htc; ++slot)
      store_le16(hash_table.data() + slot * kEntryBytes + 10, meta.freeplatform);
  }
  // Kept beside the table rather than read back from it: a name whose name-A hash happens to
  // be 0xFFFFFFFF must not make its slot look free to the rows placed after it.
  std::vector<bool> taken(meta.htc, false);
  for (const std::uint16_t slot : meta.deleted) {
    if (slot >= meta.htc) continue;
    store_slot(hash_table, slot, kMpqFreeSlot, kMpqFreeSlot, kMpqFreeSlot, kMpqDeletedSlot);
    taken[slot] = true;
  }
  const std::uint32_t mask = meta.htc - 1;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RecipeRow& row = rows[i];
    std::uint32_t slot = mpq_hash_string(table, row.name, kMpqHashTableIndex) & mask;
    while (taken[slot]) slot = (slot + 1) & mask;
    taken[slot] = true;
    const std::uint32_t locale_word =
        row.platform ? (std::uint32_t{*row.platform} << 16) | (meta.locale & 0xFFFF) : meta.locale;
    store_slot(hash_table, slot, mpq_hash_string(table, row.name, kMpqHashNameA),
               mpq_hash_string(table, row.name, kMpqHashNameB), locale_word, static_cast<std::uint32_t>(i));
  }
  return mpq_encrypt(table, hash_table, mpq_hash_table_key(table));
}

std::vector<std::uint8_t> build_block_table(const MpqCryptTable& table, std::span<const RecipeRow> rows,
                                            std::span<const PlacedBlock> placed) {
  std::vector<std::uint8_t> block_table;
  block_table.reserve(rows.size() * kEntryBytes);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    append_le32(block_table, placed[i].position);
    append_le32(block_table, placed[i].stored_length);
    append_le32(block_table, static_cast<std::uint32_t>(rows[i].unpacked_size));
    append_le32(block_table, rows[i].flags);
  }
  return mpq_encrypt(table, block_table, mpq_block_table_key(table));
}

void store_header(std::uint8_t* at, const RecipeMeta& meta, std::uint32_t data_end, std::uint32_t archive_size,
                  std::size_t rows) {
  const auto header = static_cast<std::uint32_t>(header_size(meta));
  std::fill(at, at + header, 0);
  store_le32(at, kMpqMagic);
  store_le32(at + 0x04, header);
  store_le32(at + 0x08, archive_size);
  store_le16(at + 0x0C, meta.fmt);
  store_le16(at + 0x0E, meta.bshift);
  store_le32(at + 0x10, data_end);
  store_le32(at + 0x14, data_end + meta.htc * static_cast<std::uint32_t>(kEntryBytes));
  store_le32(at + 0x18, meta.htc);
  store_le32(at + 0x1C, static_cast<std::uint32_t>(rows));
}

}  // namespace

Result<std::vector<std::uint8_t>> mpq_build(const MpqCryptTable& table, const RecipeMeta& meta,
                                            std::span<const RecipeRow> rows, const MpqBlockSupplier& supplier,
                                            const MpqBuildProgress& progress, const MpqBuildOptions& options) {
  const auto archive_size = planned_archive_size(meta, rows);
  if (!archive_size) return fail(archive_size.error());
  const std::uint64_t sector_size = std::uint64_t{512} << meta.bshift;
  std::uint64_t total = 0;
  for (const RecipeRow& row : rows) total += row.unpacked_size;

  std::vector<std::uint8_t> archive;
  archive.reserve(*archive_size);
  archive.resize(header_size(meta));
  std::vector<PlacedBlock> placed;
  placed.reserve(rows.size());

  const unsigned threads = options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  mpq_pack_detail::ParallelBlockPacker packer(threads);
  // Rows are supplied ahead of the one being stored, up to the in-flight bound. A failure
  // while supplying is reported once every row before it has been stored, as the one-by-one
  // walk would.
  std::size_t supplied = 0;
  std::optional<std::string> supply_error;
  std::uint64_t done = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    while (!supply_error && supplied < rows.size() &&
           (packer.pending() == 0 ||
            packer.bytes_in_flight() + rows[supplied].unpacked_size <= options.max_bytes_in_flight)) {
      const RecipeRow& row = rows[supplied];
      auto bytes = supplier(row);
      if (!bytes) {
        supply_error = std::move(bytes.error());
      } else if (bytes->size() != row.unpacked_size) {
        supply_error = block_label(row) + ": source has " + std::to_string(bytes->size()) + " bytes, recipe expects " +
                       std::to_string(row.unpacked_size);
      } else {
        packer.push(std::move(*bytes), row.flags, sector_size, row.compression);
        ++supplied;
      }
    }
    if (i == supplied) return fail(std::move(*supply_error));

    const RecipeRow& row = rows[i];
    const auto block = packer.take_oldest();
    const auto position = static_cast<std::uint32_t>(archive.size());
    mpq_pack_detail::append_stored_block(archive, table, row.name, block.bytes, row.flags, sector_size, position,
                                         block.units);
    const std::uint64_t stored_length = archive.size() - position;
    if (stored_length != row.packed_size)
      return fail(block_label(row) + ": packed " + std::to_string(stored_length) + " bytes, recipe expects " +
                  std::to_string(row.packed_size));
    placed.push_back(PlacedBlock{position, static_cast<std::uint32_t>(stored_length)});
    done += row.unpacked_size;
    if (progress) progress(done, total);
  }

  const auto data_end = static_cast<std::uint32_t>(archive.size());
  const std::vector<std::uint8_t> hash_table = build_hash_table(table, meta, rows);
  const std::vector<std::uint8_t> block_table = build_block_table(table, rows, placed);
  archive.insert(archive.end(), hash_table.begin(), hash_table.end());
  archive.insert(archive.end(), block_table.begin(), block_table.end());
  store_header(archive.data(), meta, data_end, static_cast<std::uint32_t>(archive.size()), rows.size());
  return archive;
}

}  // namespace gf
