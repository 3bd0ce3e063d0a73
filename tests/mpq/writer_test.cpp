#include "mpq/mpq_writer.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <thread>

#include "allocation_meter.h"
#include "common/bytes.h"
#include "mpq/mpq_pack_file.h"
#include "mpq/mpq_reader.h"
#include "support/recipe_fixture.h"
#include "support/storm_archive.h"
#include "support/temp_dir.h"
#include "support/mpq_crypt_table.h"

namespace gf {
namespace {

using Bytes = std::vector<std::uint8_t>;

using test::crypt_table;

// One file of a test recipe: what the supplier gives and how the recipe stores it.
struct SourceFile {
  SourceFile(std::string name_, Bytes data_, std::uint32_t flags_ = 0x80000200,
             CompressionStyle style_ = CompressionStyle::Z6, std::optional<std::uint16_t> platform_ = std::nullopt)
      : name(std::move(name_)), data(std::move(data_)), flags(flags_), style(style_), platform(platform_) {}
  std::string name;
  Bytes data;
  std::uint32_t flags = 0x80000200;
  CompressionStyle style = CompressionStyle::Z6;
  std::optional<std::uint16_t> platform;
};

std::uint64_t header_size(const RecipeMeta& meta) { return meta.fmt != 0 ? 44 : 32; }

// Rows for the files in order, with the packed size each block takes where it lands. The
// row's source is the file's index.
std::vector<RecipeRow> plan_rows(const RecipeMeta& meta, const std::vector<SourceFile>& files) {
  std::vector<RecipeRow> rows;
  std::uint64_t position = header_size(meta);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const SourceFile& f = files[i];
    const Bytes stored = mpq_pack_file(crypt_table(), f.name, f.data, f.flags, std::uint64_t{512} << meta.bshift,
                                       static_cast<std::uint32_t>(position), f.style);
    rows.push_back(RecipeRow{i, f.flags, f.data.size(), stored.size(), f.style, std::to_string(i), f.name, f.platform});
    position += stored.size();
  }
  return rows;
}

MpqBlockSupplier supply_from(const std::vector<SourceFile>& files) {
  return [&files](const RecipeRow& row) -> Result<Bytes> { return files.at(std::stoul(row.source)).data; };
}

Bytes build(const RecipeMeta& meta, const std::vector<SourceFile>& files, const MpqBuildOptions& options = {}) {
  const auto rows = plan_rows(meta, files);
  auto archive = mpq_build(crypt_table(), meta, rows, supply_from(files), nullptr, options);
  EXPECT_TRUE(archive.has_value()) << archive.error();
  return archive ? std::move(*archive) : Bytes{};
}

// The decrypted hash or block table of an archive we built, found through its header.
Bytes decrypted_table(const Bytes& archive, bool hash_table) {
  const std::uint32_t position = load_le32(archive, hash_table ? 0x10 : 0x14);
  const std::uint32_t count = load_le32(archive, hash_table ? 0x18 : 0x1C);
  const std::span<const std::uint8_t> stored(archive.data() + position, count * 16);
  return mpq_decrypt(crypt_table(), stored,
                     hash_table ? mpq_hash_table_key(crypt_table()) : mpq_block_table_key(crypt_table()));
}

std::uint32_t start_slot(std::string_view name, std::uint32_t htc) {
  return mpq_hash_string(crypt_table(), name, kMpqHashTableIndex) & (htc - 1);
}

std::filesystem::path save(const test::TempDir& dir, const Bytes& archive, const std::string& file = "built.mpq") {
  test::write_file(dir / file, archive);
  return dir / file;
}

std::vector<SourceFile> every_kind_of_block() {
  std::vector<SourceFile> files = {
      {"plain.txt", test::mixed_bytes(1, 10000), 0x80000000},
      {"Dir\\Sub\\z6.txt", test::mixed_bytes(2, 50000), 0x80000200, CompressionStyle::Z6},
      {"zlib1.bin", test::mixed_bytes(3, 30000), 0x80000200, CompressionStyle::Zlib1},
      {"miniz9.bin", test::mixed_bytes(4, 30000), 0x80000200, CompressionStyle::Miniz9},
      {"none.bin", test::mixed_bytes(5, 9000), 0x80000200, CompressionStyle::Raw},
      {"noise.bin", test::random_bytes(6, 10000), 0x80000200, CompressionStyle::Z6},
      {"implode_flag.bin", test::mixed_bytes(7, 7000), 0x80000100, CompressionStyle::Z6},
      {"encrypted.dat", test::mixed_bytes(8, 20000), 0x80010200, CompressionStyle::Z6},
      {"Folder\\keyadjust.dat", test::mixed_bytes(9, 20001), 0x80030200, CompressionStyle::Zlib1},
      {"encrypted_plain.dat", test::mixed_bytes(10, 9999), 0x80010000},
      {"keyadjust_plain.dat", test::mixed_bytes(11, 4099), 0x80030000},
      {"checksums.dat", test::mixed_bytes(12, 20000), 0x84000200, CompressionStyle::Z6},
      {"encrypted_checksums.dat", test::mixed_bytes(13, 17000), 0x84030200, CompressionStyle::Miniz9},
      {"single.dat", test::mixed_bytes(14, 5000), 0x81000200, CompressionStyle::Z6},
      {"single_encrypted.dat", test::mixed_bytes(15, 6000), 0x81030200, CompressionStyle::Z6},
      {"single_plain.dat", test::mixed_bytes(16, 3000), 0x81010000},
      {"empty.txt", {}, 0x80000200},
      {"one.txt", {'x'}, 0x80000200},
  };
  return files;
}

// StormLib, an implementation of its own, reads back every file of archives we wrote with
// every style and flag, under two different layouts.
TEST(MpqBuild, StormLibExtractsEveryKindOfBlock) {
  const RecipeMeta layouts[] = {
      RecipeMeta{0, 3, 64, 0, {}, 0xFFFF},
      RecipeMeta{1, 7, 128, 0xFF000000, {0, 1, 2, 3, 100, 101}, 0x00FF},
  };
  const auto files = every_kind_of_block();
  for (const RecipeMeta& meta : layouts) {
    SCOPED_TRACE(recipe_meta_summary(meta));
    test::TempDir dir;
    const auto path = save(dir, build(meta, files));
    auto ours = mpq_open(path);
    ASSERT_TRUE(ours.has_value()) << ours.error();
    for (const SourceFile& f : files) {
      EXPECT_EQ(mpq_read_file(*ours, f.name), f.data) << f.name;
      // StormLib reads 0x100 as PKWARE implode, which the writer never produces.
      if (f.flags & kMpqFlagImplode) continue;
      const auto extracted = test::storm_read_file(path, f.name);
      ASSERT_TRUE(extracted.has_value()) << f.name;
      EXPECT_EQ(*extracted, f.data) << f.name;
      if (f.flags & kMpqFlagSectorCrc) {
        EXPECT_TRUE(test::storm_sector_checksums_match(path, f.name)) << f.name;
      }
    }
  }
}

// StormLib writes an archive; the recipe read off its tables rebuilds it byte for byte.
// StormLib compresses sectors with zlib at level 6 and the same window bits, so this checks
// z6, encryption with and without key adjust, sector checksums, single units, the tables and
// the header against an independent writer.
TEST(MpqBuild, RebuildsAStormLibArchiveByteForByte) {
  using namespace test;
  const std::vector<StormFile> files = {
      {"Interface\\text.txt", mixed_bytes(21, 40000), kStormCompress},
      {"noise.bin", random_bytes(22, 9000), kStormCompress},
      {"tail.bin", mixed_bytes(23, 4096 * 3 + 100), kStormCompress},
      {"enc.dat", mixed_bytes(24, 12345), kStormCompress | kStormEncrypted},
      {"Sub\\fix.dat", mixed_bytes(25, 23456), kStormCompress | kStormEncrypted | kStormFixKey},
      {"crc.dat", mixed_bytes(26, 30000), kStormCompress | kStormSectorCrc},
      {"single.dat", mixed_bytes(27, 3000), kStormCompress | kStormSingleUnit},
      {"single_enc.dat", mixed_bytes(28, 3000), kStormCompress | kStormSingleUnit | kStormEncrypted},
      {"plain.dat", mixed_bytes(29, 5000), 0},
      {"plain_enc.dat", mixed_bytes(30, 5001), kStormEncrypted | kStormFixKey},
  };
  TempDir dir;
  const auto storm_path = dir / "storm.mpq";
  StormArchiveOptions options;
  options.sector_size = 4096;
  options.max_files = 32;
  write_storm_archive(storm_path, files, options);
  const Bytes original = read_bytes(storm_path);
  auto archive = mpq_open(storm_path);
  ASSERT_TRUE(archive.has_value()) << archive.error();

  std::map<std::string, Bytes> contents;
  for (const auto& f : files) contents[f.name] = f.data;
  const auto listfile = storm_read_file(storm_path, "(listfile)");
  ASSERT_TRUE(listfile.has_value());
  contents["(listfile)"] = *listfile;

  // Name of every block, through the hash table; StormLib writes one locale word everywhere.
  std::map<std::uint32_t, std::string> block_names;
  std::optional<std::uint32_t> locale_word;
  for (const auto& [name, data] : contents) {
    const std::uint32_t a = mpq_hash_string(crypt_table(), name, kMpqHashNameA);
    const std::uint32_t b = mpq_hash_string(crypt_table(), name, kMpqHashNameB);
    for (std::size_t slot = 0; slot < archive->hash_count; ++slot) {
      if (load_le32(archive->hash_table, slot * 16) == a && load_le32(archive->hash_table, slot * 16 + 4) == b) {
        block_names[load_le32(archive->hash_table, slot * 16 + 12)] = name;
        locale_word = load_le32(archive->hash_table, slot * 16 + 8);
      }
    }
  }
  ASSERT_EQ(block_names.size(), contents.size());

  RecipeMeta meta;
  meta.fmt = load_le16(original, 0x0C);
  meta.bshift = load_le16(original, 0x0E);
  meta.htc = static_cast<std::uint32_t>(archive->hash_count);
  meta.locale = locale_word.value_or(0);
  std::vector<RecipeRow> rows;
  for (std::uint32_t i = 0; i < archive->block_count; ++i) {
    const Bytes& block = archive->block_table;
    rows.push_back(RecipeRow{i, load_le32(block, i * 16 + 12), load_le32(block, i * 16 + 8), load_le32(block, i * 16 + 4),
                             CompressionStyle::Z6, block_names.at(i), block_names.at(i), std::nullopt});
  }
  const auto rebuilt = mpq_build(
      crypt_table(), meta, rows, [&](const RecipeRow& row) -> Result<Bytes> { return contents.at(row.source); },
      nullptr);
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error();
  ASSERT_EQ(rebuilt->size(), original.size());
  const auto first_difference = std::mismatch(rebuilt->begin(), rebuilt->end(), original.begin()).first;
  EXPECT_EQ(first_difference, rebuilt->end()) << "first difference at byte " << (first_difference - rebuilt->begin());
}

TEST(MpqBuild, ArchiveWithoutRowsHoldsHeaderAndHashTable) {
  const RecipeMeta meta{0, 3, 16, 0, {3}, 0xFFFF};
  const auto archive = mpq_build(crypt_table(), meta, {}, supply_from({}), nullptr);
  ASSERT_TRUE(archive.has_value()) << archive.error();
  ASSERT_EQ(archive->size(), 32u + 16 * 16);
  EXPECT_EQ(load_le32(*archive, 0x00), 0x1A51504Du);
  EXPECT_EQ(load_le32(*archive, 0x04), 32u);
  EXPECT_EQ(load_le32(*archive, 0x08), archive->size());
  EXPECT_EQ(load_le16(*archive, 0x0C), 0);
  EXPECT_EQ(load_le16(*archive, 0x0E), 3);
  EXPECT_EQ(load_le32(*archive, 0x10), 32u);
  EXPECT_EQ(load_le32(*archive, 0x14), 32u + 16 * 16);
  EXPECT_EQ(load_le32(*archive, 0x18), 16u);
  EXPECT_EQ(load_le32(*archive, 0x1C), 0u);
  const Bytes hash = decrypted_table(*archive, true);
  for (std::size_t slot = 0; slot < 16; ++slot) EXPECT_EQ(load_le32(hash, slot * 16 + 12), slot == 3 ? 0xFFFFFFFEu : 0xFFFFFFFFu);

  // A non-zero format version selects the 44-byte header, with zeros after 0x20.
  const auto v1 = mpq_build(crypt_table(), RecipeMeta{1, 3, 16, 0, {}, 0xFFFF}, {}, supply_from({}), nullptr);
  ASSERT_TRUE(v1.has_value());
  ASSERT_EQ(v1->size(), 44u + 16 * 16);
  EXPECT_EQ(load_le32(*v1, 0x04), 44u);
  EXPECT_EQ(load_le16(*v1, 0x0C), 1);
  EXPECT_EQ(load_le32(*v1, 0x10), 44u);
  EXPECT_TRUE(std::all_of(v1->begin() + 0x20, v1->begin() + 0x2C, [](std::uint8_t b) { return b == 0; }));
}

TEST(MpqBuild, BlockTableRecordsPositionsSizesAndFlags) {
  const std::vector<SourceFile> files = {
      {"a.txt", test::mixed_bytes(31, 5000), 0x80000200},
      {"empty.txt", {}, 0x80030200},
      {"b.txt", test::mixed_bytes(32, 700), 0x80000000},
  };
  const RecipeMeta meta{0, 3, 16, 0, {}, 0xFFFF};
  const auto rows = plan_rows(meta, files);
  const Bytes archive = build(meta, files);
  const Bytes blocks = decrypted_table(archive, false);
  ASSERT_EQ(blocks.size(), 3u * 16);
  EXPECT_EQ(load_le32(blocks, 0), 32u);
  EXPECT_EQ(load_le32(blocks, 4), rows[0].packed_size);
  // The empty file takes no room: its block and the next begin at the same position.
  EXPECT_EQ(load_le32(blocks, 16), 32u + rows[0].packed_size);
  EXPECT_EQ(load_le32(blocks, 20), 0u);
  EXPECT_EQ(load_le32(blocks, 24), 0u);
  EXPECT_EQ(load_le32(blocks, 28), 0x80030200u);
  EXPECT_EQ(load_le32(blocks, 32), load_le32(blocks, 16));
  EXPECT_EQ(load_le32(blocks, 36), 700u);
  EXPECT_EQ(load_le32(blocks, 40), 700u);
  EXPECT_EQ(load_le32(blocks, 44), 0x80000000u);
  // The plain block is the file itself, right before the hash table.
  EXPECT_TRUE(std::equal(files[2].data.begin(), files[2].data.end(), archive.begin() + load_le32(blocks, 32)));
  EXPECT_EQ(load_le32(archive, 0x10), load_le32(blocks, 32) + 700);
}

TEST(MpqPackFile, SectorChecksumsFollowTheSectorsAndExtendTheOffsetTable) {
  const Bytes data = test::mixed_bytes(41, 4096 * 4 + 10);
  const Bytes stored = mpq_pack_file(crypt_table(), "crc.dat", data, 0x84000200, 4096, 32, CompressionStyle::Z6);
  const std::size_t n = 5;
  ASSERT_EQ(load_le32(stored, 0), 4 * (n + 2));
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t start = load_le32(stored, 4 * i);
    const std::uint32_t end = load_le32(stored, 4 * (i + 1));
    const std::span<const std::uint8_t> sector(stored.data() + start, end - start);
    EXPECT_EQ(load_le32(stored, load_le32(stored, 4 * n) + 4 * i), mpq_sector_checksum(sector)) << i;
  }
  EXPECT_EQ(load_le32(stored, 4 * (n + 1)), load_le32(stored, 4 * n) + 4 * n);
  EXPECT_EQ(load_le32(stored, 4 * (n + 1)), stored.size());

  // a = 97 + 98 + 99, b = 97 + 195 + 294, from a start value of 0.
  const Bytes abc = {'a', 'b', 'c'};
  EXPECT_EQ(mpq_sector_checksum(abc), (586u << 16) | 294u);
}

TEST(MpqPackFile, KeyAdjustedBlocksDependOnTheirPosition) {
  const Bytes data = test::mixed_bytes(42, 9000);
  const auto at = [&](std::uint32_t flags, std::uint32_t position) {
    return mpq_pack_file(crypt_table(), "Dir\\x.dat", data, flags, 4096, position, CompressionStyle::Z6);
  };
  EXPECT_NE(at(0x80030200, 0x20), at(0x80030200, 0x1000));
  EXPECT_EQ(at(0x80010200, 0x20), at(0x80010200, 0x1000));
  EXPECT_NE(at(0x80030000, 0x20), at(0x80030000, 0x1000));

  // The offset table is encrypted with the adjusted file key minus one.
  const Bytes stored = at(0x80030200, 0x20);
  const std::uint32_t key = (mpq_hash_string(crypt_table(), "x.dat", kMpqHashFileKey) + 0x20) ^ 9000;
  const Bytes table = mpq_decrypt(crypt_table(), std::span(stored).first(16), key - 1);
  EXPECT_EQ(load_le32(table, 0), 4u * 4);
  // Empty files are stored as nothing, whatever their flags.
  EXPECT_TRUE(mpq_pack_file(crypt_table(), "e", {}, 0x84030200, 4096, 32, CompressionStyle::Z6).empty());
}

TEST(MpqBuild, HashSlotsCarryLocaleWordsFreePlatformAndDeletedMarks) {
  constexpr std::uint32_t kHtc = 32;
  const std::vector<SourceFile> files = {
      {"first.txt", test::mixed_bytes(51, 100)},
      {"platform.txt", test::mixed_bytes(52, 100), 0x80000200, CompressionStyle::Z6, 0xFF00},
  };
  const std::uint32_t taken_a = start_slot("first.txt", kHtc);
  const std::uint32_t taken_b = start_slot("platform.txt", kHtc);
  std::uint16_t deleted = 0;
  while (deleted == taken_a || deleted == taken_b) ++deleted;
  RecipeMeta meta{0, 3, kHtc, 0x00000409, {deleted, 500}, 0x00FF};
  const Bytes hash = decrypted_table(build(meta, files), true);

  std::size_t free_slots = 0;
  for (std::uint32_t slot = 0; slot < kHtc; ++slot) {
    const Bytes entry(hash.begin() + slot * 16, hash.begin() + slot * 16 + 16);
    if (slot == deleted) {
      EXPECT_EQ(entry, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF,
                              0xFF, 0xFF}));
    } else if (load_le32(entry, 12) == 0xFFFFFFFF) {
      ++free_slots;
      EXPECT_EQ(entry, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF,
                              0xFF, 0xFF}))
          << slot;
    }
  }
  EXPECT_EQ(free_slots, kHtc - 3);
  const auto find = [&](std::string_view name) -> std::optional<Bytes> {
    const std::uint32_t a = mpq_hash_string(crypt_table(), name, kMpqHashNameA);
    for (std::uint32_t slot = 0; slot < kHtc; ++slot)
      if (load_le32(hash, slot * 16) == a) return Bytes(hash.begin() + slot * 16, hash.begin() + slot * 16 + 16);
    return std::nullopt;
  };
  const auto first = find("first.txt");
  const auto platform = find("platform.txt");
  ASSERT_TRUE(first && platform);
  EXPECT_EQ(load_le32(*first, 8), 0x00000409u);
  EXPECT_EQ(load_le32(*first, 12), 0u);
  EXPECT_EQ(load_le32(*platform, 8), 0xFF000409u);
  EXPECT_EQ(load_le32(*platform, 12), 1u);

  // A locale with a platform part is written whole into every entry without one.
  meta.locale = 0xFF000000;
  const Bytes hash2 = decrypted_table(build(meta, {files[0]}), true);
  EXPECT_EQ(load_le32(hash2, start_slot("first.txt", kHtc) * 16 + 8), 0xFF000000u);
}

TEST(MpqBuild, NamesProbePastDeletedAndTakenSlotsAndWrapAround) {
  constexpr std::uint32_t kHtc = 16;
  // A name that starts in the last slot, with that slot and slot 0 deleted: it wraps to 1.
  std::string wrapping;
  for (int i = 0; wrapping.empty(); ++i)
    if (start_slot("w" + std::to_string(i), kHtc) == kHtc - 1) wrapping = "w" + std::to_string(i);
  const std::vector<SourceFile> files = {
      {wrapping, test::mixed_bytes(61, 3000)},
      {"twice.txt", test::mixed_bytes(62, 100)},
      {"twice.txt", test::mixed_bytes(63, 200)},
  };
  const RecipeMeta meta{0, 3, kHtc, 0, {kHtc - 1, 0, 9999}, 0xFFFF};
  auto rows = plan_rows(meta, files);
  // The hash entry takes the row's position, not the block index the text gives.
  rows[0].block_index = 7;
  rows[1].block_index = 3;
  const auto archive = mpq_build(crypt_table(), meta, rows, supply_from(files), nullptr);
  ASSERT_TRUE(archive.has_value()) << archive.error();
  const Bytes hash = decrypted_table(*archive, true);
  EXPECT_EQ(load_le32(hash, 1 * 16), mpq_hash_string(crypt_table(), wrapping, kMpqHashNameA));
  EXPECT_EQ(load_le32(hash, 1 * 16 + 12), 0u);
  // A name given twice occupies two slots, the first in probe order for the first row.
  const std::uint32_t twice = start_slot("twice.txt", kHtc);
  std::vector<std::uint32_t> twice_blocks;
  for (std::uint32_t n = 0, slot = twice; n < kHtc; ++n, slot = (slot + 1) % kHtc)
    if (load_le32(hash, slot * 16) == mpq_hash_string(crypt_table(), "twice.txt", kMpqHashNameA))
      twice_blocks.push_back(load_le32(hash, slot * 16 + 12));
  EXPECT_EQ(twice_blocks, (std::vector<std::uint32_t>{1, 2}));

  test::TempDir dir;
  const auto path = save(dir, *archive);
  EXPECT_EQ(test::storm_read_file(path, wrapping), files[0].data);
  EXPECT_EQ(mpq_read_file(*mpq_open(path), "twice.txt"), files[1].data);

  // A deleted slot at or beyond the table's size changes nothing.
  RecipeMeta without_far = meta;
  without_far.deleted = {kHtc - 1, 0};
  EXPECT_EQ(mpq_build(crypt_table(), without_far, rows, supply_from(files), nullptr), archive);
}

// Recipes the format cannot hold are refused before the supplier is asked for anything.
TEST(MpqBuild, RefusesRecipesItCannotPlace) {
  const RecipeRow small{0, 0x80000200, 10, 10, CompressionStyle::Z6, "s", "a.txt", std::nullopt};
  struct Case {
    RecipeMeta meta;
    std::vector<RecipeRow> rows;
    const char* error;
  };
  const auto row_with = [&](std::uint64_t unpacked, std::uint64_t packed) {
    RecipeRow row = small;
    row.block_index = 4;
    row.unpacked_size = unpacked;
    row.packed_size = packed;
    return row;
  };
  const Case cases[] = {
      {RecipeMeta{0, 3, 0, 0, {}, 0xFFFF}, {}, "hash table size 0 is not a power of two"},
      {RecipeMeta{0, 3, 48, 0, {}, 0xFFFF}, {small}, "hash table size 48 is not a power of two"},
      {RecipeMeta{0, 3, 1, 0, {}, 0xFFFF},
       {small, small},
       "hash table of 1 slots is too small for 2 files and 0 deleted slots"},
      {RecipeMeta{0, 3, 4, 0, {1, 1, 2, 9}, 0xFFFF},
       {small, small, small},
       "hash table of 4 slots is too small for 3 files and 2 deleted slots"},
      {RecipeMeta{0, 55, 16, 0, {}, 0xFFFF}, {small}, "sector size shift 55 is too large"},
      {RecipeMeta{0, 3, 16, 0, {}, 0xFFFF},
       {row_with(0x100000000, 10)},
       "block 4 (a.txt): unpacked size 4294967296 does not fit in 32 bits"},
      {RecipeMeta{0, 3, 16, 0, {}, 0xFFFF},
       {row_with(10, 0x100000000)},
       "block 4 (a.txt): packed size 4294967296 does not fit in 32 bits"},
      {RecipeMeta{0, 3, 16, 0, {}, 0xFFFF},
       {row_with(10, 0xFFFFFF00), row_with(10, 0x200)},
       "archive of 4294967872 bytes does not fit in 32 bits"},
      {RecipeMeta{0, 3, 0x10000000, 0, {}, 0xFFFF}, {}, "archive of 4294967328 bytes does not fit in 32 bits"},
  };
  for (const Case& c : cases) {
    std::size_t calls = 0;
    const auto result = mpq_build(
        crypt_table(), c.meta, c.rows, [&](const RecipeRow&) -> Result<Bytes> { return ++calls, Bytes(10); }, nullptr);
    ASSERT_FALSE(result.has_value()) << c.error;
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(calls, 0u) << c.error;
  }
  // A bshift of 54 is the largest that still has a sector size.
  const std::vector<SourceFile> files = {{"a.txt", test::mixed_bytes(71, 5000)}};
  const Bytes archive = build(RecipeMeta{0, 54, 16, 0, {}, 0xFFFF}, files);
  test::TempDir dir;
  EXPECT_EQ(mpq_read_file(*mpq_open(save(dir, archive)), "a.txt"), files[0].data);
}

// A table whose files and deleted slots fill every slot is placed (the last file takes the
// last free slot), and looking up a name that is not there still ends.
TEST(MpqBuild, FullHashTablesAreBuiltAndSearchedToTheirEnd) {
  const std::vector<SourceFile> files = {
      {"a.txt", test::mixed_bytes(81, 700)},
      {"b.txt", test::mixed_bytes(82, 800)},
  };
  test::TempDir dir;
  for (const RecipeMeta& meta : {RecipeMeta{0, 3, 2, 0, {}, 0xFFFF}, RecipeMeta{0, 3, 4, 0, {0, 3}, 0xFFFF}}) {
    const Bytes archive = build(meta, files);
    const Bytes hash = decrypted_table(archive, true);
    for (std::uint32_t slot = 0; slot < meta.htc; ++slot) EXPECT_NE(load_le32(hash, slot * 16 + 12), kMpqFreeSlot) << slot;
    const auto path = save(dir, archive);
    const auto opened = mpq_open(path);
    ASSERT_TRUE(opened) << opened.error();
    for (const SourceFile& f : files) {
      EXPECT_EQ(mpq_read_file(*opened, f.name), f.data) << f.name;
      EXPECT_EQ(test::storm_read_file(path, f.name), f.data) << f.name;
    }
    EXPECT_FALSE(mpq_read_file(*opened, "absent.txt"));
  }
}

struct Recorded {
  std::vector<std::uint64_t> supplied;  // block indices, in call order
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
};

Result<Bytes> build_recording(const RecipeMeta& meta, const std::vector<RecipeRow>& rows,
                              const std::vector<SourceFile>& files, Recorded& recorded,
                              std::optional<std::size_t> failing_row, const MpqBuildOptions& options) {
  const auto supplier = [&](const RecipeRow& row) -> Result<Bytes> {
    recorded.supplied.push_back(row.block_index);
    if (failing_row && row.block_index == *failing_row) return fail("tree source x: No such file or directory");
    return files.at(row.block_index).data;
  };
  const auto progress = [&](std::uint64_t done, std::uint64_t total) { recorded.progress.emplace_back(done, total); };
  return mpq_build(crypt_table(), meta, rows, supplier, progress, options);
}

std::vector<SourceFile> numbered_files(std::size_t count, std::size_t size) {
  std::vector<SourceFile> files;
  for (std::size_t i = 0; i < count; ++i)
    files.push_back({"f" + std::to_string(i) + ".txt", test::mixed_bytes(100 + i, size + i)});
  return files;
}

TEST(MpqBuild, ReportsProgressAfterEachStoredBlock) {
  const auto files = numbered_files(4, 3000);
  const RecipeMeta meta{0, 3, 16, 0, {}, 0xFFFF};
  const auto rows = plan_rows(meta, files);
  for (const unsigned threads : {1u, 4u}) {
    Recorded recorded;
    ASSERT_TRUE(build_recording(meta, rows, files, recorded, std::nullopt, {threads, 1}).has_value());
    const std::uint64_t total = 3000 * 4 + 6;
    EXPECT_EQ(recorded.supplied, (std::vector<std::uint64_t>{0, 1, 2, 3}));
    EXPECT_EQ(recorded.progress, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                                     {3000, total}, {6001, total}, {9003, total}, {total, total}}));
  }
}

TEST(MpqBuild, FailuresEndTheBuildWithTheFirstFailingRowsText) {
  const auto files = numbered_files(5, 2000);
  const RecipeMeta meta{0, 3, 16, 0, {}, 0xFFFF};
  for (const MpqBuildOptions options : {MpqBuildOptions{1, 0}, MpqBuildOptions{8, 1 << 20}}) {
    SCOPED_TRACE(options.threads);
    {  // The supplier's text, unchanged; it is not asked again.
      Recorded recorded;
      const auto result = build_recording(meta, plan_rows(meta, files), files, recorded, 2, options);
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), "tree source x: No such file or directory");
      EXPECT_EQ(recorded.supplied, (std::vector<std::uint64_t>{0, 1, 2}));
      EXPECT_EQ(recorded.progress.size(), 2u);
    }
    {  // A source of the wrong length.
      auto rows = plan_rows(meta, files);
      rows[1].unpacked_size = 1999;
      Recorded recorded;
      const auto result = build_recording(meta, rows, files, recorded, std::nullopt, options);
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), "block 1 (f1.txt): source has 2001 bytes, recipe expects 1999");
      EXPECT_EQ(recorded.progress.size(), 1u);
    }
    {  // A stored form that does not come out as planned wins over a later supplier failure.
      auto rows = plan_rows(meta, files);
      const std::uint64_t planned = rows[1].packed_size;
      rows[1].packed_size += 1;
      Recorded recorded;
      const auto result = build_recording(meta, rows, files, recorded, 3, options);
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), "block 1 (f1.txt): packed " + std::to_string(planned) + " bytes, recipe expects " +
                                    std::to_string(planned + 1));
      EXPECT_EQ(recorded.progress.size(), 1u);
    }
  }
}

// Claimed sizes reserve nothing: memory grows with the blocks really stored. Where memory
// runs short (here: no single allocation above 64 MiB), the build ends with an error text
// instead of an exception, whichever thread the allocation failed on.
TEST(MpqBuild, MemoryFollowsStoredBlocksAndItsShortageIsAnError) {
  const std::string no_memory = "not enough memory to build the archive: std::bad_alloc";
  const RecipeMeta meta{0, 3, 16, 0, {}, 0xFFFF};
  const std::vector<SourceFile> files = {{"a.txt", test::mixed_bytes(91, 3000)}};
  auto huge_claim = plan_rows(meta, files);
  const std::uint64_t stored = huge_claim[0].packed_size;
  huge_claim[0].packed_size = 0xF0000000;
  // 24 MiB in one sector: compressing it needs room for more than 32 MiB at once.
  const RecipeMeta one_sector{0, 16, 16, 0, {}, 0xFFFF};
  const RecipeRow big_row{0, 0x80000200, 24 << 20, 1, CompressionStyle::Z6, "0", "big.bin", std::nullopt};
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    {
      const test::AllocationLimit limit(64 << 20);
      const auto claimed = mpq_build(crypt_table(), meta, huge_claim, supply_from(files), nullptr, {threads});
      ASSERT_FALSE(claimed.has_value());
      EXPECT_EQ(claimed.error(),
                "block 0 (a.txt): packed " + std::to_string(stored) + " bytes, recipe expects 4026531840");
      // 2^27 slots make a 2 GiB hash table, which this memory cannot hold.
      const RecipeMeta big_table{0, 3, 134217728, 0, {}, 0xFFFF};
      const auto table =
          mpq_build(crypt_table(), big_table, plan_rows(big_table, files), supply_from(files), nullptr, {threads});
      ASSERT_FALSE(table.has_value());
      EXPECT_EQ(table.error(), no_memory);
      const auto supplier_short = mpq_build(
          crypt_table(), meta, plan_rows(meta, files), [](const RecipeRow&) -> Result<Bytes> { throw std::bad_alloc(); },
          nullptr, {threads});
      ASSERT_FALSE(supplier_short.has_value());
      EXPECT_EQ(supplier_short.error(), no_memory);
    }
    Bytes big = test::mixed_bytes(92, 24 << 20);
    const test::AllocationLimit limit(32 << 20);
    const auto packing = mpq_build(
        crypt_table(), one_sector, std::vector<RecipeRow>{big_row},
        [&](const RecipeRow&) -> Result<Bytes> { return std::move(big); }, nullptr, {threads});
    ASSERT_FALSE(packing.has_value());
    EXPECT_EQ(packing.error(), no_memory);
  }
}

// The threads only share out the compression: any number of them, any bound on the bytes
// in flight, gives the archive the one-by-one walk gives, with the supplier called in row
// order on the caller's thread.
TEST(MpqBuild, ParallelBuildEqualsSequentialBuild) {
  std::vector<SourceFile> files;
  const CompressionStyle styles[] = {CompressionStyle::Z6, CompressionStyle::Zlib1, CompressionStyle::Miniz9,
                                     CompressionStyle::Raw};
  const std::uint32_t flags[] = {0x80000200, 0x80030200, 0x84000200, 0x80000000, 0x81000200, 0x84030200};
  for (std::size_t i = 0; i < 120; ++i) {
    const std::size_t size = (i % 7 == 0) ? 0 : (i % 5 == 0 ? 300000 + i : 1 + (i * 7919) % 40000);
    files.push_back({"Dir" + std::to_string(i % 3) + "\\file" + std::to_string(i) + ".dat",
                     i % 11 == 0 ? test::random_bytes(i, size) : test::mixed_bytes(i, size), flags[i % 6],
                     styles[i % 4], i % 9 == 0 ? std::optional<std::uint16_t>(0xFF00) : std::nullopt});
  }
  const RecipeMeta meta{0, 3, 256, 0xFF000000, {5, 6, 7}, 0x00FF};
  const auto rows = plan_rows(meta, files);
  const auto build_with = [&](const MpqBuildOptions& options) {
    const std::thread::id caller = std::this_thread::get_id();
    std::size_t next = 0;
    bool in_order = true;
    const auto supplier = [&](const RecipeRow& row) -> Result<Bytes> {
      in_order = in_order && row.block_index == next++ && std::this_thread::get_id() == caller;
      return files.at(row.block_index).data;
    };
    auto archive = mpq_build(crypt_table(), meta, rows, supplier, nullptr, options);
    EXPECT_TRUE(in_order);
    EXPECT_TRUE(archive.has_value()) << archive.error();
    return archive ? std::move(*archive) : Bytes{};
  };
  const Bytes sequential = build_with({1, 0});
  ASSERT_FALSE(sequential.empty());
  EXPECT_EQ(build_with({8, 64 * 1024}), sequential);
  EXPECT_EQ(build_with({16, 1ull << 30}), sequential);
  EXPECT_EQ(build_with({}), sequential);

  test::TempDir dir;
  const auto path = save(dir, sequential);
  for (const std::size_t i : {1u, 5u, 10u, 13u, 119u})
    EXPECT_EQ(test::storm_read_file(path, files[i].name), files[i].data) << files[i].name;
}

// A worker that the system will not start ends the build with the system's reason, and the
// workers that did start are stopped and joined: none is left running to end the process.
// The build runs in a child as a user of its own whose limit of tasks leaves room for two
// workers (root would pass the limit; a shared user like "nobody" may be busy elsewhere).
TEST(MpqBuild, AWorkerThatCannotStartFailsTheBuildWithItsReason) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the build as a user of its own";
  const RecipeMeta meta{0, 3, 16, 0, {}, 0xFFFF};
  const std::vector<SourceFile> files = {{"a.txt", test::mixed_bytes(93, 3000)}};
  const auto rows = plan_rows(meta, files);
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0) << "fork failed";
  if (pid == 0) {
    const auto uid = static_cast<uid_t>(0x40000000u + static_cast<unsigned>(::getpid()));
    const rlimit tasks{3, 3};  // this process and two workers
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0 ||
        ::setrlimit(RLIMIT_NPROC, &tasks) != 0) {
      std::perror("becoming a user of its own");
      ::_exit(3);
    }
    const auto built = mpq_build(crypt_table(), meta, rows, supply_from(files), nullptr, {8});
    // Only EXPECT here: a failed ASSERT would return into the test runner of the child.
    if (built) {
      ADD_FAILURE() << "the build ran with fewer workers than asked for";
    } else {
      EXPECT_EQ(built.error(), "could not start a packing thread: Resource temporarily unavailable");
    }
    // With no worker to start, the same limit does not stand in the way.
    const auto alone = mpq_build(crypt_table(), meta, rows, supply_from(files), nullptr, {1});
    EXPECT_TRUE(alone.has_value()) << alone.error();
    std::fflush(stdout);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) ASSERT_EQ(errno, EINTR) << "waitpid failed";
  ASSERT_TRUE(WIFEXITED(status)) << "the build ended by signal " << WTERMSIG(status);
  ASSERT_NE(WEXITSTATUS(status), 3) << "could not become a user of its own";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the build's checks failed (printed above)";
}

}  // namespace
}  // namespace gf
