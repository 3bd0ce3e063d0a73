// Blocks taken from archives that StormLib wrote: every stored form the
// reader knows must come back as the file that went in.
#include <gtest/gtest.h>

#include <StormLib.h>

#include <random>

#include "cli/build_mpq_internal_block.h"
#include "build_mpq_test_util.h"
#include "support/temp_dir.h"

namespace gf {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct StormFile {
  std::string name;
  Bytes data;
  DWORD flags;
};

// This cycles through 13 characters, so StormLib's compression has repeats to shrink. For example,
// with seed 3: i=0 gives 'a', i=1 gives index 3 'd', and i=7 gives (21+1)%13=9, which is 'i'.
Bytes text_bytes(std::size_t n, unsigned seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>("abcdefgh ijk\n"[(i * seed + i / 7) % 13]);
  return b;
}

Bytes random_bytes(std::size_t n, unsigned seed) {
  // Seeded noise gives each file fixed contents that leave compression little to gain.
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// Writes the files with StormLib and gives each one's block index.
std::vector<DWORD> write_storm_archive(const std::filesystem::path& path, const std::vector<StormFile>& files) {
  HANDLE mpq = nullptr;
  // 64 is the archive's maximum file count, which leaves room for the eleven test files.
  if (!SFileCreateArchive(path.c_str(), MPQ_CREATE_ARCHIVE_V1, 64, &mpq)) throw std::runtime_error("create");
  for (const auto& f : files) {
    HANDLE file = nullptr;
    if (!SFileCreateFile(mpq, f.name.c_str(), 0, static_cast<DWORD>(f.data.size()), 0, f.flags, &file))
      throw std::runtime_error("create file " + f.name);
    // A zero-byte write is skipped. The files flagged for compression use zlib.
    if (!f.data.empty() && !SFileWriteFile(file, f.data.data(), static_cast<DWORD>(f.data.size()), MPQ_COMPRESSION_ZLIB))
      throw std::runtime_error("write " + f.name);
    if (!SFileFinishFile(file)) throw std::runtime_error("finish " + f.name);
  }
  std::vector<DWORD> indices;
  // The indices are read back only after every file is written, so each index is the one the
  // finished archive holds.
  for (const auto& f : files) {
    HANDLE file = nullptr;
    if (!SFileOpenFileEx(mpq, f.name.c_str(), 0, &file)) throw std::runtime_error("open " + f.name);
    DWORD index = 0;
    SFileGetFileInfo(file, SFileInfoFileIndex, &index, sizeof index, nullptr);
    SFileCloseFile(file);
    indices.push_back(index);
  }
  // Closing writes the archive out, which must happen before the test reads its bytes back.
  SFileCloseArchive(mpq);
  return indices;
}

TEST(InternalBlock, EveryStoredFormOfStormLib) {
  const std::vector<StormFile> files = {
      {"a\\plain.bin", random_bytes(10000, 1), 0},
      {"a\\encrypted.bin", random_bytes(10001, 2), MPQ_FILE_ENCRYPTED},
      {"a\\encrypted-fix.bin", random_bytes(9999, 3), MPQ_FILE_ENCRYPTED | MPQ_FILE_FIX_KEY},
      {"b\\zipped.txt", text_bytes(20000, 3), MPQ_FILE_COMPRESS},
      {"b\\zipped-fix.txt", text_bytes(20000, 5), MPQ_FILE_COMPRESS | MPQ_FILE_ENCRYPTED | MPQ_FILE_FIX_KEY},
      {"b\\noise.bin", random_bytes(9000, 4), MPQ_FILE_COMPRESS | MPQ_FILE_ENCRYPTED},
      {"c\\checksums.txt", text_bytes(9000, 7), MPQ_FILE_COMPRESS | MPQ_FILE_SECTOR_CRC},
      {"c\\single.txt", text_bytes(7000, 11), MPQ_FILE_COMPRESS | MPQ_FILE_SINGLE_UNIT},
      {"c\\single-fix.txt", text_bytes(5000, 13),
       MPQ_FILE_COMPRESS | MPQ_FILE_SINGLE_UNIT | MPQ_FILE_ENCRYPTED | MPQ_FILE_FIX_KEY},
      {"c\\single-raw.bin", random_bytes(300, 5), MPQ_FILE_SINGLE_UNIT},
      {"c\\tiny.txt", text_bytes(1, 1), MPQ_FILE_COMPRESS | MPQ_FILE_ENCRYPTED},
  };
  test::TempDir dir;
  const auto path = dir / "storm.mpq";
  const auto indices = write_storm_archive(path, files);

  // One crypt table serves both the parse and every block read.
  const MpqCryptTable table;
  auto original = parse_original_archive(test::read_bytes(path), table);
  ASSERT_TRUE(original) << original.error();
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The file name goes along with each index, because MPQ encryption keys come from the file
    // name.
    auto block = internal_block(&*original, table, indices[i], files[i].name);
    ASSERT_TRUE(block) << files[i].name << ": " << block.error();
    EXPECT_EQ(*block, files[i].data) << files[i].name;
  }
}

// A hand-made block table over a few bytes of data.
OriginalArchive archive_with(std::vector<std::uint32_t> entry, std::size_t data_size, std::uint8_t shift = 3) {
  // The four values are stored little-endian in the block table. Judging by the cases below, they
  // read as position, stored size, unpacked size and flags, over data_size zero bytes.
  OriginalArchive a;
  a.bytes.assign(data_size, 0);
  a.sector_shift = shift;
  a.block_count = 1;
  for (std::uint32_t v : entry)
    for (int i = 0; i < 4; ++i) a.block_table.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return a;
}

TEST(InternalBlock, RefusesWhatItCannotTake) {
  const MpqCryptTable table;
  const std::string corrupt = "block 0: corrupt or out-of-range block data";
  // A null archive is refused before any index is checked.
  EXPECT_EQ(test::error_text(internal_block(nullptr, table, 0, "x")), "internal: source but no --original given");

  const auto plain = archive_with({0, 100, 100, 0x80000000}, 100);
  // With a block count of 1, index 1 is already out of range.
  EXPECT_EQ(test::error_text(internal_block(&plain, table, 1, "x")), "internal block index 1 out of range (btc=1)");
  // Position 0 plus 100 stored bytes ends exactly at byte 100, which is still accepted.
  EXPECT_EQ(internal_block(&plain, table, 0, "x")->size(), 100u) << "a plain block that ends at the end of the file";

  const struct {
    const char* what;
    OriginalArchive archive;
  } refused[] = {
      {"plain block past the end", archive_with({1, 100, 100, 0x80000000}, 100)},
      {"position past the end", archive_with({200, 1, 1, 0x80000000}, 100)},
      {"offset table past the end", archive_with({90, 12, 5000, 0x80000200}, 100)},
      {"empty compressed sector", archive_with({0, 12, 10, 0x80000200}, 100)},
      {"single unit past the end", archive_with({50, 60, 500, 0x81000200}, 100)},
      {"single unit that does not inflate", archive_with({0, 50, 500, 0x81000200}, 100)},
      {"no sector size for a sectored block", archive_with({0, 12, 10, 0x80000200}, 100, 55)},
      {"no sector size for an encrypted block", archive_with({0, 10, 10, 0x80010000}, 100, 60)},
  };
  for (const auto& r : refused) {
    auto block = internal_block(&r.archive, table, 0, "x");
    EXPECT_EQ(test::error_text(block), corrupt) << r.what;
  }

  // An offset table whose last entry (at byte 8) reaches beyond the file.
  auto span = archive_with({0, 12, 10, 0x80000200}, 100);
  // The first offset, 8, starts the data right after the table. The next offset, 101, ends one
  // byte past the 100 bytes of data.
  span.bytes[0] = 8;
  span.bytes[4] = 101;
  EXPECT_EQ(test::error_text(internal_block(&span, table, 0, "x")), corrupt);

  // Unpacked size 0 gives an empty file whatever the flags and position say.
  const auto empty = archive_with({5000, 77, 0, 0x85030200}, 10, 60);
  auto block = internal_block(&empty, table, 0, "x");
  ASSERT_TRUE(block);
  EXPECT_TRUE(block->empty());
  // A plain block with a huge shift is fine as long as it is not encrypted.
  const auto plain_big_shift = archive_with({0, 10, 10, 0x80000000}, 10, 60);
  // Shift 60 is accepted here because a plain block that is not encrypted needs no sector size.
  EXPECT_TRUE(internal_block(&plain_big_shift, table, 0, "x"));
}

}  // namespace
}  // namespace gf
