/*
 * Tests the local side of transfers. partial_path names the ".part" file beside a destination.
 * copy_with_progress reads an open file to its end into that partial file, reports progress every
 * MiB and once more after the rename, and deletes the partial file only on a cancel. PartialFile
 * lets a caller push chunks itself, finish to rename, or drop it and keep the partial file.
 */
#include "source/transfer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "common/errno_text.h"
#include "source/file_source.h"
#include "support/temp_dir.h"
#include "support/progress_recorder.h"

namespace gf {
namespace {

namespace fs = std::filesystem;

using Report = test::ProgressReport;
constexpr std::uint64_t MiB = 1048576;

using test::recorder;

// Position-dependent bytes, so a chunk that is lost, repeated or moved fails the byte comparison.
std::vector<std::uint8_t> pattern(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
  return bytes;
}

// EXPECT rather than ASSERT because the helper returns a value. A null result then fails the test,
// and the copy still receives it.
std::FILE* open_for_reading(const fs::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr) << path;
  return f;
}

// The partial name adds ".part" to the last component. A path whose last part is no file name
// ("..", or the root) gets "file.part" instead.
TEST(PartialPath, AddsPartToTheLastComponent) {
  struct Case {
    fs::path dest;
    fs::path expected;
  };
  const Case cases[] = {
      {"/game/Data/patch-3.mpq", "/game/Data/patch-3.mpq.part"},
      {"realmlist.wtf", "realmlist.wtf.part"},
      {"/game/Data/..", "/game/Data/file.part"},
      {"/", "/file.part"},
  };
  for (const auto& c : cases) EXPECT_EQ(partial_path(c.dest), c.expected) << c.dest;
}

TEST(CopyWithProgress, ReportsEveryMebibyteAndOnceAtTheEnd) {
  struct Case {
    std::uint64_t size;
    std::vector<Report> expected;
  };
  // For 3 MiB there is a report at each MiB, and the final report after the rename repeats the
  // count of the last one. Below one MiB only the final report comes. A total of 0 counts as
  // unknown.
  const Case cases[] = {
      {3 * MiB, {{MiB, true, 3 * MiB}, {2 * MiB, true, 3 * MiB}, {3 * MiB, true, 3 * MiB}, {3 * MiB, true, 3 * MiB}}},
      {300000, {{300000, true, 300000}}},
      {0, {{0, false, 0}}},
      // 1.5 MiB: the report after 4 chunks, none after the 6th (only half a MiB since), then the end.
      {3 * MiB / 2, {{MiB, true, 3 * MiB / 2}, {3 * MiB / 2, true, 3 * MiB / 2}}},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    const auto bytes = pattern(c.size);
    test::write_file(dir / "source.bin", bytes);
    std::vector<Report> reports;
    auto st = copy_with_progress(open_for_reading(dir / "source.bin"), c.size, dir / "out" / "dest.bin",
                                 make_cancel_flag(), recorder(reports));
    ASSERT_TRUE(st) << st.error();
    EXPECT_EQ(reports, c.expected) << c.size;
    ASSERT_TRUE(fs::exists(dir / "out" / "dest.bin")) << c.size;
    EXPECT_EQ(test::read_bytes(dir / "out" / "dest.bin"), bytes) << c.size;
    EXPECT_FALSE(fs::exists(dir / "out" / "dest.bin.part"));
  }
}

// The given total only labels the reports; the copy runs to the end of the source. With a total of
// 5 the final report is {12, true, 5}; with 0 it is {12, false, 0}.
TEST(CopyWithProgress, CopiesToTheEndOfTheSourceWhateverTheTotalSaid) {
  test::TempDir dir;
  test::write_file(dir / "source.bin", "twelve bytes");
  std::vector<Report> reports;
  // A null cancel flag is accepted and never cancels.
  ASSERT_TRUE(copy_with_progress(open_for_reading(dir / "source.bin"), 5, dir / "a", nullptr, recorder(reports)));
  EXPECT_EQ(test::read_text(dir / "a"), "twelve bytes");
  ASSERT_TRUE(copy_with_progress(open_for_reading(dir / "source.bin"), 0, dir / "b", nullptr, recorder(reports)));
  EXPECT_EQ(test::read_text(dir / "b"), "twelve bytes");
  EXPECT_EQ(reports, (std::vector<Report>{{12, true, 5}, {12, false, 0}}));
}

// Cancelling at the first report, after one MiB, leaves that single report, no partial file and
// the old destination untouched.
TEST(CopyWithProgress, CancelDuringTheCopyDeletesThePartialFile) {
  test::TempDir dir;
  test::write_file(dir / "source.bin", pattern(3 * MiB));
  test::write_file(dir / "game" / "patch-4.mpq", "previous archive");
  auto cancel = make_cancel_flag();
  std::vector<Report> reports;
  auto progress = [&](std::uint64_t done, bool known, std::uint64_t total) {
    reports.emplace_back(done, known, total);
    cancel->store(true);
  };
  auto st = copy_with_progress(open_for_reading(dir / "source.bin"), 3 * MiB, dir / "game" / "patch-4.mpq", cancel,
                               progress);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "cancelled");
  EXPECT_EQ(reports, (std::vector<Report>{{MiB, true, 3 * MiB}}));
  EXPECT_FALSE(fs::exists(dir / "game" / "patch-4.mpq.part"));
  EXPECT_EQ(test::read_text(dir / "game" / "patch-4.mpq"), "previous archive");
}

// A leftover partial file of 100000 bytes is emptied before writing, so none of its bytes survive
// behind the 5 new ones.
TEST(CopyWithProgress, LeftoverPartialFileIsEmptiedAndReused) {
  test::TempDir dir;
  test::write_file(dir / "source.bin", "short");
  test::write_file(dir / "game" / "dxvk.conf.part", std::string(100000, 'x'));
  ASSERT_TRUE(copy_with_progress(open_for_reading(dir / "source.bin"), 5, dir / "game" / "dxvk.conf", nullptr, nullptr));
  EXPECT_EQ(test::read_text(dir / "game" / "dxvk.conf"), "short");
  EXPECT_FALSE(fs::exists(dir / "game" / "dxvk.conf.part"));
}

TEST(CopyWithProgress, FolderThatCannotBeCreatedGivesTheSystemText) {
  test::TempDir dir;
  test::write_file(dir / "source.bin", "abc");
  test::write_file(dir / "game", "a file where a folder should be");
  auto st = copy_with_progress(open_for_reading(dir / "source.bin"), 3, dir / "game" / "Data" / "sound.MPQ", nullptr,
                               nullptr);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), errno_text(ENOTDIR));
}

// The rename onto a folder fails with EISDIR text. The complete partial file stays, and no report
// comes, because the final report follows a successful rename.
TEST(CopyWithProgress, FailedRenameKeepsTheCompletePartialFile) {
  test::TempDir dir;
  test::write_file(dir / "source.bin", "complete contents");
  test::write_file(dir / "game" / "d3d11.dll" / "inside", "a folder in the way");
  std::vector<Report> reports;
  auto st = copy_with_progress(open_for_reading(dir / "source.bin"), 17, dir / "game" / "d3d11.dll", nullptr,
                               recorder(reports));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), errno_text(EISDIR));
  EXPECT_EQ(test::read_text(dir / "game" / "d3d11.dll.part"), "complete contents");
  EXPECT_TRUE(reports.empty());
}

// With 600000-byte writes the first report comes at 1200000, the first count at least a MiB past
// 0. The third write is less than a MiB past that, so only finish reports 1800000.
TEST(PartialFile, PushStyleFeedReportsSinceTheLastReport) {
  test::TempDir dir;
  std::vector<Report> reports;
  auto part = PartialFile::create(dir / "dl" / "sound.MPQ", 1800000, make_cancel_flag(), recorder(reports));
  ASSERT_TRUE(part) << part.error();
  const auto chunk = pattern(600000);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(part->check_cancel());
    ASSERT_TRUE(part->write(chunk));
  }
  EXPECT_EQ(part->done(), 1800000u);
  ASSERT_TRUE(part->finish());
  EXPECT_EQ(reports, (std::vector<Report>{{1200000, true, 1800000}, {1800000, true, 1800000}}));
  EXPECT_EQ(fs::file_size(dir / "dl" / "sound.MPQ"), 1800000u);
}

// Destroying a PartialFile without finish keeps what was written in the ".part" file and creates
// no destination.
TEST(PartialFile, DestroyedUnfinishedLeavesThePartialFileAndNoDestination) {
  test::TempDir dir;
  {
    auto part = PartialFile::create(dir / "realmlist.wtf", 10, make_cancel_flag(), nullptr);
    ASSERT_TRUE(part) << part.error();
    ASSERT_TRUE(part->write(std::vector<std::uint8_t>{'s', 'e', 't'}));
  }
  EXPECT_EQ(test::read_text(dir / "realmlist.wtf.part"), "set");
  EXPECT_FALSE(fs::exists(dir / "realmlist.wtf"));
}

}  // namespace
}  // namespace gf
