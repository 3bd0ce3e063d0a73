/*
 * Plans an archive's size and each block's position from the recipe alone, then streams it. Rows
 * are supplied in order to a ParallelBlockPacker; each packed block is finished, checked against
 * the recipe's packed size and written at its planned position. The hash and block tables follow
 * the data, and the header is written last, at offset 0, once the data end is known. Because every
 * block must come out at exactly its packed size, the positions planned at the start are the ones
 * written. mpq_build gathers the same stream in memory through ByteSink, and both entry points
 * turn a memory shortage into an error text.
 */
#include "mpq/mpq_writer.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <new>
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

// A fmt of 0 gets the 32-byte header; any other value gets the 44-byte one.
std::uint64_t header_size(const RecipeMeta& meta) { return meta.fmt != 0 ? 44 : 32; }

// Counts distinct deleted slots inside the table. Slots at or past htc are dropped, as
// build_hash_table drops them, and a repeated slot counts once: deleted {3, 3, 9} with htc 8 gives
// 1.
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
  // has_single_bit also rejects 0, so htc - 1 is a mask of all ones below htc, which the probing
  // in build_hash_table needs.
  if (!std::has_single_bit(meta.htc))
    return fail("hash table size " + std::to_string(meta.htc) + " is not a power of two");
  const std::size_t deleted = deleted_slots_below(meta);
  // Every row and every deleted slot needs a slot of its own, so this check keeps linear probing
  // from looping forever: htc 4 with 3 rows and 2 deleted slots fails.
  if (meta.htc < rows.size() + deleted)
    return fail("hash table of " + std::to_string(meta.htc) + " slots is too small for " +
                std::to_string(rows.size()) + " files and " + std::to_string(deleted) + " deleted slots");
  // Header, hash table and block table, then the packed data. For example, fmt 0, htc 16 and two
  // rows packed at 100 and 50 bytes give 32 + 256 + 32 + 150 = 470.
  std::uint64_t size = header_size(meta) + std::uint64_t{meta.htc} * kEntryBytes + rows.size() * kEntryBytes;
  for (const RecipeRow& row : rows) {
    if (row.unpacked_size > kMax32)
      return fail(block_label(row) + ": unpacked size " + std::to_string(row.unpacked_size) +
                  " does not fit in 32 bits");
    if (row.packed_size > kMax32)
      return fail(block_label(row) + ": packed size " + std::to_string(row.packed_size) + " does not fit in 32 bits");
    size += row.packed_size;
  }
  // Bounding the whole archive here is what lets every later position, the data end and the table
  // offsets be cast to 32 bits without losing bits.
  if (size > kMax32) return fail("archive of " + std::to_string(size) + " bytes does not fit in 32 bits");
  return size;
}

// Where each row's block begins when every block before it comes out at its packed size,
// which the build checks before it goes on. Known beforehand, the positions let the pool
// encrypt key-adjusted blocks.
std::vector<std::uint32_t> planned_positions(const RecipeMeta& meta, std::span<const RecipeRow> rows) {
  std::vector<std::uint32_t> positions;
  positions.reserve(rows.size());
  std::uint64_t position = header_size(meta);
  for (const RecipeRow& row : rows) {
    // The cast is only sound after planned_archive_size has succeeded. With fmt 1 and rows packed
    // at 10 and 20 bytes, the positions are 44 and 54.
    positions.push_back(static_cast<std::uint32_t>(position));
    position += row.packed_size;
  }
  return positions;
}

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
  // Filling with 0xFF marks every slot free; a freeplatform value then overwrites bytes 10 and 11,
  // the upper half of each slot's locale word.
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
    // Linear probing wraps through the mask: with htc 8 and slot 7 taken, the next slot tried is
    // 0.
    std::uint32_t slot = mpq_hash_string(table, row.name, kMpqHashTableIndex) & mask;
    while (taken[slot]) slot = (slot + 1) & mask;
    taken[slot] = true;
    // With a platform, its 16 bits go above the low 16 bits of the locale: platform 1 and locale
    // 0x409 give 0x00010409. Without one, the locale is stored whole.
    const std::uint32_t locale_word =
        row.platform ? (std::uint32_t{*row.platform} << 16) | (meta.locale & 0xFFFF) : meta.locale;
    // The row's index is its block index, matching the row order of build_block_table.
    store_slot(hash_table, slot, mpq_hash_string(table, row.name, kMpqHashNameA),
               mpq_hash_string(table, row.name, kMpqHashNameB), locale_word, static_cast<std::uint32_t>(i));
  }
  return mpq_encrypt(table, hash_table, mpq_hash_table_key(table));
}

// Called once every block is stored, so each stored length is the row's packed size.
std::vector<std::uint8_t> build_block_table(const MpqCryptTable& table, std::span<const RecipeRow> rows,
                                            std::span<const std::uint32_t> positions) {
  std::vector<std::uint8_t> block_table;
  block_table.reserve(rows.size() * kEntryBytes);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The planned positions are exact here only because stream_archive stopped on any block whose
    // stored length differed from its packed size.
    append_le32(block_table, positions[i]);
    append_le32(block_table, static_cast<std::uint32_t>(rows[i].packed_size));
    append_le32(block_table, static_cast<std::uint32_t>(rows[i].unpacked_size));
    append_le32(block_table, rows[i].flags);
  }
  return mpq_encrypt(table, block_table, mpq_block_table_key(table));
}

std::vector<std::uint8_t> build_header(const RecipeMeta& meta, std::uint32_t data_end, std::uint32_t archive_size,
                                       std::size_t rows) {
  const auto header = static_cast<std::uint32_t>(header_size(meta));
  std::vector<std::uint8_t> bytes(header, 0);
  std::uint8_t* at = bytes.data();
  store_le32(at, kMpqMagic);
  store_le32(at + 0x04, header);
  store_le32(at + 0x08, archive_size);
  store_le16(at + 0x0C, meta.fmt);
  store_le16(at + 0x0E, meta.bshift);
  store_le32(at + 0x10, data_end);
  // The block table begins right after the hash table. The 32-bit product cannot overflow, since
  // the whole archive was already bounded to 32 bits.
  store_le32(at + 0x14, data_end + meta.htc * static_cast<std::uint32_t>(kEntryBytes));
  store_le32(at + 0x18, meta.htc);
  store_le32(at + 0x1C, static_cast<std::uint32_t>(rows));
  return bytes;
}

Result<std::uint64_t> stream_archive(const MpqCryptTable& table, const RecipeMeta& meta,
                                     std::span<const RecipeRow> rows, const MpqBlockSupplier& supplier,
                                     const MpqBuildProgress& progress, MpqArchiveSink& sink,
                                     const MpqBuildOptions& options) {
  using namespace mpq_pack_detail;
  const auto archive_size = planned_archive_size(meta, rows);
  if (!archive_size) return fail(archive_size.error());
  // bshift is at most 54 after planning, so the shift stays within 64 bits; bshift 3 gives 4096.
  const std::uint64_t sector_size = std::uint64_t{512} << meta.bshift;
  std::uint64_t total = 0;
  for (const RecipeRow& row : rows) total += row.unpacked_size;
  const std::vector<std::uint32_t> positions = planned_positions(meta, rows);
  // Called once when a row is pushed to the packer and again when its packed block is finished.
  const auto layout_of = [&](std::size_t i) {
    const RecipeRow& row = rows[i];
    return block_layout(table, row.name, row.unpacked_size, row.flags, sector_size, positions[i], row.compression);
  };

  // Zero threads means one per core, and at least one when the core count is unknown.
  const unsigned threads = options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  auto started = ParallelBlockPacker::start(table, threads);
  if (!started) return fail(std::move(started.error()));
  ParallelBlockPacker& packer = **started;
  // Rows are supplied ahead of the one being stored, up to the in-flight bound. A failure
  // while supplying is reported once every row before it has been stored, as the one-by-one
  // walk would.
  std::size_t supplied = 0;
  std::optional<std::string> supply_error;
  std::uint64_t done = 0;
  std::uint64_t position = header_size(meta);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Supplies rows ahead while they fit under the bound. When nothing is pending, a row is taken
    // whatever its size, so a block larger than the bound still goes through. With a 16 MiB bound
    // and 10 MiB in flight, an 8 MiB row waits until the oldest block is stored.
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
        packer.push(std::move(*bytes), layout_of(supplied));
        ++supplied;
      }
    }
    // Reaching a row that was never supplied means supplying stopped on an error. Every row before
    // it has already been written, so the error comes in row order.
    if (i == supplied) return fail(std::move(*supply_error));

    const RecipeRow& row = rows[i];
    auto block = packer.take_oldest();
    // A worker's allocation failure travels with the block and is rethrown here on the caller's
    // thread, where with_memory_shortage_as_error turns it into a text.
    if (block.out_of_memory) throw std::bad_alloc();
    const BlockLayout layout = layout_of(i);
    finish_block(table, layout, block.stored);
    const auto pieces = stored_pieces(block.stored, layout);
    std::uint64_t stored_length = 0;
    for (const auto piece : pieces) stored_length += piece.size();
    // A block of any other length would shift every later position and the planned archive size,
    // so the build stops before writing it.
    if (stored_length != row.packed_size)
      return fail(block_label(row) + ": packed " + std::to_string(stored_length) + " bytes, recipe expects " +
                  std::to_string(row.packed_size));
    // A block with no stored bytes writes nothing and leaves the position where it was.
    if (!pieces.empty()) {
      if (auto written = sink.write(position, pieces); !written) return fail(std::move(written.error()));
    }
    position += stored_length;
    done += row.unpacked_size;
    if (progress) progress(done, total);
  }

  // Here position equals the header plus every packed size, all checked, so it fits in 32 bits.
  const auto data_end = static_cast<std::uint32_t>(position);
  {
    const std::vector<std::uint8_t> hash_table = build_hash_table(table, meta, rows);
    const std::vector<std::uint8_t> block_table = build_block_table(table, rows, positions);
    const std::span<const std::uint8_t> tables[] = {hash_table, block_table};
    // Both tables go in one write, the block table directly after the hash table, matching the
    // offsets build_header records.
    if (auto written = sink.write(data_end, tables); !written) return fail(std::move(written.error()));
  }
  const std::vector<std::uint8_t> header =
      build_header(meta, data_end, static_cast<std::uint32_t>(*archive_size), rows.size());
  const std::span<const std::uint8_t> header_piece[] = {header};
  // The header is written last because it needs the data end; for ByteSink it fills the zeroed
  // room reserved at the start.
  if (auto written = sink.write(0, header_piece); !written) return fail(std::move(written.error()));
  // The planned size is returned, which equals the end of the block table because every block
  // matched its packed size.
  return *archive_size;
}

// Collects the archive in memory: the pieces are appended, the header fills the room left
// for it at the start.
class ByteSink final : public MpqArchiveSink {
 public:
  // Starts with header_size zero bytes so that the first block, written at the header's end, lines
  // up with the append branch.
  explicit ByteSink(std::uint64_t header_size) : bytes_(header_size) {}
  Status write(std::uint64_t offset, std::span<const std::span<const std::uint8_t>> pieces) override {
    for (const auto piece : pieces) {
      // The builder writes either at the current end, which appends, or at offset 0 inside the
      // reserved header, which overwrites in place.
      if (offset == bytes_.size())
        bytes_.insert(bytes_.end(), piece.begin(), piece.end());
      else
        std::copy(piece.begin(), piece.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
      offset += piece.size();
    }
    return {};
  }
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// A build that runs short of memory, on any thread, ends with an error text.
template <typename Build>
auto with_memory_shortage_as_error(Build&& build) -> decltype(build()) {
  try {
    return build();
  } catch (const std::bad_alloc& e) {
    // The caught exception may come from a worker thread, through the packer's rethrow on the
    // caller's thread.
    return fail(std::string("not enough memory to build the archive: ") + e.what());
  }
}

}  // namespace

Result<std::uint64_t> mpq_build_streamed(const MpqCryptTable& table, const RecipeMeta& meta,
                                         std::span<const RecipeRow> rows, const MpqBlockSupplier& supplier,
                                         const MpqBuildProgress& progress, MpqArchiveSink& sink,
                                         const MpqBuildOptions& options) {
  return with_memory_shortage_as_error(
      [&] { return stream_archive(table, meta, rows, supplier, progress, sink, options); });
}

Result<std::vector<std::uint8_t>> mpq_build(const MpqCryptTable& table, const RecipeMeta& meta,
                                            std::span<const RecipeRow> rows, const MpqBlockSupplier& supplier,
                                            const MpqBuildProgress& progress, const MpqBuildOptions& options) {
  return with_memory_shortage_as_error([&]() -> Result<std::vector<std::uint8_t>> {
    // The sink lives inside the guarded lambda, so a shortage while the archive grows is reported
    // like any other.
    ByteSink sink(header_size(meta));
    auto built = stream_archive(table, meta, rows, supplier, progress, sink, options);
    if (!built) return fail(std::move(built.error()));
    // The collected bytes are moved out, not copied, as the result.
    return std::move(sink.bytes());
  });
}

}  // namespace gf
