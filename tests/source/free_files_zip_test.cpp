/*
 * Tests extract_zip directly on zips built by the fixture. The cases cover stored and deflated
 * files with their folders, refusal of unsafe entries before anything is written, unsupported
 * compression, links already in the folder, input that is no zip, and a corrupted entry. Each zip
 * is written to zips_, apart from outer_, whose tree reveals any file that lands outside the
 * extraction folder.
 */
#include <gtest/gtest.h>

#include <zip.h>

#include "free_files_zip_fixture.h"
#include "source/zip_extract.h"
#include "support/temp_dir.h"

namespace gf {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::ZipEntry;
using Kind = ZipEntry::Kind;

class ZipExtractTest : public ::testing::Test {
 protected:
  // The extraction folder sits inside `outer_`, so anything that escapes it shows up there.
  fs::path folder() const { return outer_ / "cache" / ".a.x"; }
  // The extraction folder exists before each test, so a failure can be judged by whether it stays
  // empty.
  void SetUp() override { fs::create_directories(folder()); }
  Status extract(const std::vector<ZipEntry>& entries) {
    // The zip goes to zips_, apart from outer_, so it never shows in outside().
    test::write_zip(zips_ / "in.zip", entries);
    return extract_zip(zips_ / "in.zip", folder());
  }
  std::vector<std::string> outside() const { return test::tree_of(outer_.path()); }

  TempDir outer_;
  TempDir zips_;
};

TEST_F(ZipExtractTest, ExtractsStoredAndDeflatedFilesWithTheirFolders) {
  std::string big(700000, '\0');
  // Byte i is i mod 251, which gives a varied 700000-byte body for the deflated entry.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
  // Some folders are entries and others only parents of files. "a/../b.txt" resolves to b.txt at
  // the top, and no a/ folder is made.
  ASSERT_TRUE(extract({{"top.txt", "top", Kind::File, ZIP_CM_STORE},
                       {"Interface/", "", Kind::Folder},
                       {"Interface/Glues/logo.blp", big, Kind::File, ZIP_CM_DEFLATE},
                       {"Sound/deep/inside/x.wav", "wave", Kind::File, ZIP_CM_STORE},
                       {"Empty/", "", Kind::Folder},
                       {"a/../b.txt", "resolved inside", Kind::File}}));
  EXPECT_EQ(test::tree_of(folder()),
            (std::vector<std::string>{"Empty/", "Interface/", "Interface/Glues/", "Interface/Glues/logo.blp",
                                      "Sound/", "Sound/deep/", "Sound/deep/inside/", "Sound/deep/inside/x.wav",
                                      "b.txt", "top.txt"}));
  EXPECT_EQ(test::read_text(folder() / "Interface/Glues/logo.blp"), big);
  EXPECT_EQ(test::read_text(folder() / "top.txt"), "top");
  EXPECT_EQ(test::read_text(folder() / "b.txt"), "resolved inside");
}

struct UnsafeCase {
  const char* title;
  ZipEntry entry;
  const char* message;
};

class UnsafeEntry : public ZipExtractTest, public ::testing::WithParamInterface<UnsafeCase> {};

TEST_P(UnsafeEntry, IsRefusedBeforeAnythingIsWritten) {
  const auto before = outside();
  // The safe entry comes first, so its absence shows that every entry is checked before any is
  // written.
  auto st = extract({{"fine.txt", "written only if all is safe"}, GetParam().entry});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), GetParam().message);
  EXPECT_TRUE(test::tree_of(folder()).empty());
  EXPECT_EQ(outside(), before) << "nothing may appear outside the extraction folder";
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnsafeEntry,
    ::testing::Values(
        UnsafeCase{"ParentClimb", {"../escaped.txt", "x"}, "zip entry ../escaped.txt has an unsafe path"},
        UnsafeCase{"DeepClimb", {"a/../../../escaped.txt", "x"}, "zip entry a/../../../escaped.txt has an unsafe path"},
        UnsafeCase{"Absolute", {"/tmp/gf-escaped.txt", "x"}, "zip entry /tmp/gf-escaped.txt has an unsafe path"},
        UnsafeCase{"EmptyName", {"", "x"}, "zip entry  has an unsafe path"},
        UnsafeCase{"Symlink", {"link", "/etc/passwd", Kind::Symlink}, "zip entry link is a symbolic link"},
        UnsafeCase{"Encrypted", {"locked.txt", "x", Kind::File, ZIP_CM_DEFLATE, true}, "zip entry locked.txt is encrypted"}),
    [](const auto& info) { return info.param.title; });

TEST_F(ZipExtractTest, ACompressionOtherThanStoredOrDeflatedIsRefused) {
  // bzip2 support depends on how libzip was built.
  if (!zip_compression_method_supported(ZIP_CM_BZIP2, 1)) GTEST_SKIP() << "libzip without bzip2";
  const auto before = outside();
  auto st = extract({{"squeezed.txt", std::string(1000, 'z'), Kind::File, ZIP_CM_BZIP2}});
  ASSERT_FALSE(st);
  // The message gives the method's number as stored in the entry.
  EXPECT_EQ(st.error(), "zip entry squeezed.txt uses unsupported compression method 12");
  EXPECT_EQ(outside(), before);
}

TEST_F(ZipExtractTest, ALinkAlreadyInTheFolderIsNeverWrittenThrough) {
  TempDir elsewhere;
  test::write_file(elsewhere / "target.txt", "untouched");
  // x.txt is already a link to a file outside the folder; extraction must fail rather than write
  // through it.
  fs::create_symlink(elsewhere / "target.txt", folder() / "x.txt");
  auto st = extract({{"x.txt", "overwrite?"}});
  ASSERT_FALSE(st);
  EXPECT_EQ(test::read_text(elsewhere / "target.txt"), "untouched");
}

TEST_F(ZipExtractTest, FilesThatAreNoZipArchiveFailWithTheReadersText) {
  test::write_file(zips_ / "empty.zip", "");
  auto empty = extract_zip(zips_ / "empty.zip", folder());
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "not a zip archive: the file is empty");

  test::write_file(zips_ / "junk.zip", std::string(5000, 'j'));
  auto junk = extract_zip(zips_ / "junk.zip", folder());
  ASSERT_FALSE(junk);
  EXPECT_EQ(junk.error().rfind("not a zip archive: ", 0), 0u) << junk.error();

  auto missing = extract_zip(zips_ / "missing.zip", folder());
  ASSERT_FALSE(missing);
  // A missing file gives the system's text alone, without the prefix.
  EXPECT_EQ(missing.error(), "No such file or directory");
}

TEST_F(ZipExtractTest, ACorruptedEntryFailsItsChecksum) {
  // The entry is stored rather than deflated, so an offset in the file maps straight to a data
  // byte.
  test::write_zip(zips_ / "in.zip", {{"data.bin", std::string(4096, 'd'), Kind::File, ZIP_CM_STORE}});
  auto bytes = test::read_bytes(zips_ / "in.zip");
  // The stored data follows the 30-byte local header and the 8-byte name.
  bytes[30 + 8 + 100] ^= 0xFF;
  test::write_file(zips_ / "in.zip", bytes);
  auto st = extract_zip(zips_ / "in.zip", folder());
  ASSERT_FALSE(st);
  // The entry's checksum catches the flipped byte, and the error names the entry.
  EXPECT_EQ(st.error().rfind("zip entry data.bin: ", 0), 0u) << st.error();
}

}  // namespace
}  // namespace gf
