/*
 * Tests the build-mpq helpers that work without a whole archive: the lookup of a path on disk
 * ignoring case, the text of the packing progress line, and the checks that mpq_open_bytes makes
 * on a hand-built header and block table. The header helper writes a minimal archive start, and
 * each check changes one field or the file length to reach one refusal or acceptance.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "common/bytes.h"
#include "cli/build_mpq.h"
#include "build_mpq_test_util.h"
#include "support/temp_dir.h"

namespace gf {
namespace {

namespace fs = std::filesystem;

// The lookup goes one component at a time. Empty components from doubled, leading or trailing
// slashes are skipped, so "//TREE///sub dir/FILE.txt/" finds the same file as the plain form.
TEST(FindPathCaseInsensitive, MatchesComponentByComponent) {
  test::TempDir dir;
  test::write_file(dir / "Tree/Sub Dir/File.TXT", "x");
  test::write_file(dir / "Tree/other.txt", "y");
  fs::create_directory(dir / "Tree/Empty");

  EXPECT_EQ(find_path_case_insensitive(dir.path(), "tree/SUB DIR/file.txt"), dir / "Tree/Sub Dir/File.TXT");
  EXPECT_EQ(find_path_case_insensitive(dir.path(), "//TREE///sub dir/FILE.txt/"), dir / "Tree/Sub Dir/File.TXT");
  EXPECT_EQ(find_path_case_insensitive(dir.path(), "tree/empty"), dir / "Tree/Empty") << "folders count too";
  EXPECT_EQ(find_path_case_insensitive(dir.path(), ""), dir.path());
  EXPECT_EQ(find_path_case_insensitive(dir.path(), "tree/missing.txt"), std::nullopt);
  EXPECT_EQ(find_path_case_insensitive(dir.path(), "tree/other.tx"), std::nullopt) << "whole names only";
  EXPECT_EQ(find_path_case_insensitive(dir.path(), "tree/other.txt/below"), std::nullopt);
  EXPECT_EQ(find_path_case_insensitive(dir.path(), "tree/../tree/other.txt"), std::nullopt)
      << "a parent-folder component is never in a listing";
  // A root that does not exist gives nullopt, not an error.
  EXPECT_EQ(find_path_case_insensitive(dir / "absent", "x"), std::nullopt);
}

// Only A to Z fold: the ASCII "T" and ".TXT" match, but the two-byte accented letters are compared
// byte for byte, so "été" does not find "Été".
TEST(FindPathCaseInsensitive, OnlyAsciiLettersFold) {
  test::TempDir dir;
  test::write_file(dir / "\xc3\x89t\xc3\xa9.txt", "x");  // "Été.txt"
  EXPECT_EQ(find_path_case_insensitive(dir.path(), "\xc3\x89T\xc3\xa9.TXT"), dir / "\xc3\x89t\xc3\xa9.txt");
  EXPECT_EQ(find_path_case_insensitive(dir.path(), "\xc3\xa9t\xc3\xa9.txt"), std::nullopt);  // "été" differs
}

// The percentage rounds to the nearest whole number (1 of 3 gives 33, 2 of 3 gives 67). A zero
// total gives 0%, and a count above its total is capped at 100%. Sizes switch to one-decimal KB
// and MB at 1024 and 1 << 20.
TEST(PackingProgress, Lines) {
  EXPECT_EQ(packing_progress_line(0, 0), "\r    packing: 0% (0 B/0 B)   ");
  EXPECT_EQ(packing_progress_line(512, 1024), "\r    packing: 50% (512 B/1.0 KB)   ");
  EXPECT_EQ(packing_progress_line(1, 3), "\r    packing: 33% (1 B/3 B)   ");
  EXPECT_EQ(packing_progress_line(2, 3), "\r    packing: 67% (2 B/3 B)   ");
  EXPECT_EQ(packing_progress_line(3 << 20, 3 << 20), "\r    packing: 100% (3.0 MB/3.0 MB)   ");
  EXPECT_EQ(packing_progress_line(10, 5), "\r    packing: 100% (10 B/5 B)   ");

  // print_packing_progress writes the same line to standard output and nothing to standard error.
  std::string out, err;
  CliOutput capture{[&](std::string_view t) { out += t; }, [&](std::string_view t) { err += t; }};
  print_packing_progress(capture, 1, 2);
  EXPECT_EQ(out, "\r    packing: 50% (1 B/2 B)   ");
  EXPECT_EQ(err, "");
}

// Builds `size` zero bytes with the MPQ magic at 0, the version at 0x0C, the sector-size shift at
// 0x0E, and the block table's position and entry count at 0x14 and 0x1C.
std::vector<std::uint8_t> header(std::uint16_t version, std::uint8_t shift, std::uint32_t bt_pos, std::uint32_t bt_count,
                                 std::size_t size) {
  std::vector<std::uint8_t> b(size, 0);
  store_le32(b, 0, 0x1A51504D);
  b[0x0C] = static_cast<std::uint8_t>(version);
  b[0x0E] = shift;
  store_le32(b, 0x14, bt_pos);
  store_le32(b, 0x1C, bt_count);
  return b;
}

TEST(OriginalArchive, HeaderChecks) {
  // A 31-byte file and a file whose magic is wrong get the same text.
  EXPECT_EQ(test::error_text(mpq_open_bytes(std::vector<std::uint8_t>(31, 0))), "not an MPQ file");
  auto wrong_magic = header(0, 3, 32, 0, 32);
  wrong_magic[3] = 0x1B;
  EXPECT_EQ(test::error_text(mpq_open_bytes(wrong_magic)), "not an MPQ file");
  // A version-1 header needs more than the 40 bytes given here; the 44-byte version-1 file below
  // passes this check.
  EXPECT_EQ(test::error_text(mpq_open_bytes(header(1, 3, 32, 0, 40))), "short MPQ header v1");
  // One block entry takes 16 bytes, so a table at 32 with one entry needs 48 bytes, and 47 falls
  // one byte short.
  EXPECT_EQ(test::error_text(mpq_open_bytes(header(0, 3, 32, 1, 47))), "hash/block table out of bounds");
  // A table that ends exactly at the end of the file is accepted.
  auto exact = mpq_open_bytes(header(0, 3, 32, 1, 48));
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->block_count, 1u);
  // Shift 3 gives 512 << 3 = 4096-byte sectors.
  EXPECT_EQ(exact->sector_size, 4096u);
  EXPECT_EQ(exact->bytes->size(), 48u);

  // Version 1: bits 32-47 of the block-table position; here they push it out of the file.
  auto high = header(1, 3, 44, 0, 44);
  // Setting the byte at 0x2A adds 1 << 32 to position 44. The count is zero, so the position alone
  // fails the bounds check.
  high[0x2A] = 1;
  EXPECT_EQ(test::error_text(mpq_open_bytes(high)), "hash/block table out of bounds");
  // Version 0 never reads that field.
  auto v0 = header(0, 3, 32, 0, 44);
  v0[0x2A] = 1;
  EXPECT_TRUE(mpq_open_bytes(v0));
}

// The two 16-byte entries are encrypted with the block-table key and placed at 32, where the
// header points. Opening must give back the plain bytes, and each entry reads as little-endian
// words: position, packed size, unpacked size, flags.
TEST(OriginalArchive, BlockTableIsDecrypted) {
  const MpqCryptTable table;
  const std::vector<std::uint8_t> plain = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 2, 0, 0x80,
                                           9, 0, 0, 0, 8, 0, 0, 0, 7, 0, 0, 0, 0, 0, 1, 0};
  auto bytes = header(0, 55, 32, 2, 32);
  const auto encrypted = mpq_encrypt(table, plain, mpq_block_table_key(table));
  bytes.insert(bytes.end(), encrypted.begin(), encrypted.end());
  auto original = mpq_open_bytes(bytes);
  ASSERT_TRUE(original);
  EXPECT_EQ(original->block_table, plain);
  const MpqBlockEntry first = mpq_block_entry(*original, 0), second = mpq_block_entry(*original, 1);
  EXPECT_EQ(first.file_position, 1u);
  EXPECT_EQ(first.packed_size, 2u);
  EXPECT_EQ(first.unpacked_size, 3u);
  EXPECT_EQ(first.flags, 0x80000200u);
  EXPECT_EQ(second.flags, 0x00010000u);
  EXPECT_EQ(original->sector_size, 0u) << "512 << 55 does not fit 64 bits";
}

}  // namespace
}  // namespace gf
