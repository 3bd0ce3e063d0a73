// Blocks taken from archives that StormLib wrote: every stored form the
// reader knows must come back as the file that went in.
#include <gtest/gtest.h>

#include <StormLib.h>
#include <zlib.h>

#include "common/bytes.h"
#include "cli/build_mpq.h"
#include "build_mpq_test_util.h"
#include "mpq/allocation_meter.h"
#include "support/recipe_fixture.h"
#include "support/storm_archive.h"
#include "support/temp_dir.h"

namespace gf {
namespace {

using test::mixed_bytes;
using test::random_bytes;

TEST(InternalBlock, EveryStoredFormOfStormLib) {
  const std::vector<test::StormFile> files = {
      {"a\\plain.bin", random_bytes(1, 10000), 0},
      {"a\\encrypted.bin", random_bytes(2, 10001), MPQ_FILE_ENCRYPTED},
      {"a\\encrypted-fix.bin", random_bytes(3, 9999), MPQ_FILE_ENCRYPTED | MPQ_FILE_FIX_KEY},
      {"b\\zipped.txt", mixed_bytes(3, 20000), MPQ_FILE_COMPRESS},
      {"b\\zipped-fix.txt", mixed_bytes(5, 20000), MPQ_FILE_COMPRESS | MPQ_FILE_ENCRYPTED | MPQ_FILE_FIX_KEY},
      {"b\\noise.bin", random_bytes(4, 9000), MPQ_FILE_COMPRESS | MPQ_FILE_ENCRYPTED},
      {"c\\checksums.txt", mixed_bytes(7, 9000), MPQ_FILE_COMPRESS | MPQ_FILE_SECTOR_CRC},
      {"c\\single.txt", mixed_bytes(11, 7000), MPQ_FILE_COMPRESS | MPQ_FILE_SINGLE_UNIT},
      {"c\\single-fix.txt", mixed_bytes(13, 5000),
       MPQ_FILE_COMPRESS | MPQ_FILE_SINGLE_UNIT | MPQ_FILE_ENCRYPTED | MPQ_FILE_FIX_KEY},
      {"c\\single-raw.bin", random_bytes(5, 300), MPQ_FILE_SINGLE_UNIT},
      {"c\\tiny.txt", mixed_bytes(1, 1), MPQ_FILE_COMPRESS | MPQ_FILE_ENCRYPTED},
  };
  test::TempDir dir;
  const auto path = dir / "storm.mpq";
  test::write_storm_archive(path, files);

  auto original = mpq_open_bytes(test::read_bytes(path));
  ASSERT_TRUE(original) << original.error();
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto block = internal_block(&*original, test::storm_block_index(path, files[i].name), files[i].name,
                                files[i].data.size());
    ASSERT_TRUE(block) << files[i].name << ": " << block.error();
    EXPECT_EQ(*block, files[i].data) << files[i].name;
  }
}

// A hand-made block table over the archive's bytes `data`.
MpqArchive archive_over(std::vector<std::uint32_t> entry, std::vector<std::uint8_t> data, std::uint8_t shift = 3) {
  MpqArchive a;
  a.file_size = data.size();
  a.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(data));
  a.sector_size = shift < 55 ? std::uint64_t{512} << shift : 0;
  a.block_count = 1;
  for (std::uint32_t v : entry) append_le32(a.block_table, v);
  return a;
}

// The same over `data_size` zero bytes.
MpqArchive archive_with(std::vector<std::uint32_t> entry, std::size_t data_size, std::uint8_t shift = 3) {
  return archive_over(std::move(entry), std::vector<std::uint8_t>(data_size, 0), shift);
}

// The method byte and a zlib stream that inflates to `inflated` zero bytes.
std::vector<std::uint8_t> zero_stream(std::size_t inflated) {
  const std::vector<std::uint8_t> zeros(inflated, 0);
  std::vector<std::uint8_t> stream(1 + compressBound(zeros.size()));
  stream[0] = 0x02;
  uLongf packed_length = stream.size() - 1;
  EXPECT_EQ(compress2(stream.data() + 1, &packed_length, zeros.data(), zeros.size(), 9), Z_OK);
  stream.resize(1 + packed_length);
  return stream;
}

// One compressed sector that inflates to `inflated` zero bytes, with its offset table in
// front, as the whole stored span of a sectored block.
std::vector<std::uint8_t> zero_sector_span(std::size_t inflated) {
  const auto stream = zero_stream(inflated);
  std::vector<std::uint8_t> span;
  append_le32(span, 8);
  append_le32(span, static_cast<std::uint32_t>(8 + stream.size()));
  span.insert(span.end(), stream.begin(), stream.end());
  return span;
}

TEST(InternalBlock, RefusesWhatItCannotTake) {
  const std::string corrupt = "block 0: corrupt or out-of-range block data";
  EXPECT_EQ(test::error_text(internal_block(nullptr, 0, "x", kMpqAnySize)), "internal: source but no --original given");

  const auto plain = archive_with({0, 100, 100, 0x80000000}, 100);
  EXPECT_EQ(test::error_text(internal_block(&plain, 1, "x", kMpqAnySize)), "internal block index 1 out of range (btc=1)");
  EXPECT_EQ(internal_block(&plain, 0, "x", kMpqAnySize)->size(), 100u) << "a plain block that ends at the end of the file";

  const struct {
    const char* what;
    MpqArchive archive;
  } refused[] = {
      {"plain block past the end", archive_with({1, 100, 100, 0x80000000}, 100)},
      {"position past the end", archive_with({200, 1, 1, 0x80000000}, 100)},
      {"offset table past the end", archive_with({90, 12, 5000, 0x80000200}, 100)},
      {"empty compressed sector", archive_with({0, 12, 10, 0x80000200}, 100)},
      {"single unit past the end", archive_with({50, 60, 500, 0x81000200}, 100)},
      {"single unit that does not inflate", archive_with({0, 50, 500, 0x81000200}, 100)},
      {"no sector size for a sectored block", archive_with({0, 12, 10, 0x80000200}, 100, 55)},
      {"no sector size for an encrypted block", archive_with({0, 10, 10, 0x80010000}, 100, 60)},
      // A block of 1 byte whose 4096-byte sector inflates to 4000 bytes.
      {"sector that inflates beyond the block's size",
       archive_over({0, static_cast<std::uint32_t>(zero_sector_span(4000).size()), 1, 0x80000200},
                    zero_sector_span(4000))},
  };
  for (const auto& r : refused) {
    auto block = internal_block(&r.archive, 0, "x", kMpqAnySize);
    EXPECT_EQ(test::error_text(block), corrupt) << r.what;
  }

  // An offset table whose last entry (at byte 8) reaches beyond the file.
  std::vector<std::uint8_t> offsets(100, 0);
  offsets[0] = 8;
  offsets[4] = 101;
  const auto span = archive_over({0, 12, 10, 0x80000200}, offsets);
  EXPECT_EQ(test::error_text(internal_block(&span, 0, "x", kMpqAnySize)), corrupt);

  // Unpacked size 0 gives an empty file whatever the flags and position say.
  const auto empty = archive_with({5000, 77, 0, 0x85030200}, 10, 60);
  auto block = internal_block(&empty, 0, "x", kMpqAnySize);
  ASSERT_TRUE(block);
  EXPECT_TRUE(block->empty());
  // A plain block with a huge shift is fine as long as it is not encrypted.
  const auto plain_big_shift = archive_with({0, 10, 10, 0x80000000}, 10, 60);
  EXPECT_TRUE(internal_block(&plain_big_shift, 0, "x", kMpqAnySize));
}

// A row wants its own size of the block: one that declares more is refused before it is
// read, so a stream behind 1 GiB that would inflate to 16 MiB costs nothing. The row's
// unpacked size is the bound that the resolver passes.
TEST(InternalBlock, ABlockDeclaringMoreThanItsRowIsRefusedUnread) {
  const std::string corrupt = "block 0: corrupt or out-of-range block data";
  const auto stream = zero_stream(16u << 20);
  const auto bomb = archive_over({0, static_cast<std::uint32_t>(stream.size()), 1u << 30, 0x81000200}, stream);
  BuildMpqContext context;
  context.original = &bomb;
  RecipeRow row;
  row.source = "internal:";
  row.name = "x";
  row.unpacked_size = 1000;
  {
    const test::AllocationPeak peak;
    EXPECT_EQ(test::error_text(cli_resolve_block(context, row)), corrupt);
    EXPECT_LT(peak.bytes_above_start(), 64u << 10);
  }
  // Up to the bound a block reads as it does without one.
  const auto plain = archive_with({0, 100, 100, 0x80000000}, 100);
  EXPECT_EQ(internal_block(&plain, 0, "x", 100)->size(), 100u);
  EXPECT_EQ(test::error_text(internal_block(&plain, 0, "x", 99)), corrupt);
}

}  // namespace
}  // namespace gf
