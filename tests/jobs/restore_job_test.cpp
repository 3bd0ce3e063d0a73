/*
 * Checks the restore job against a modded game folder and a local source that holds the originals
 * under "original/". Each test shapes the folder or steers the source, then compares the rendered
 * event lines with an exact list and inspects the files left behind. The expected order is:
 * plug-in files removed, the executable put back from its backup, then each original fetched with
 * its progress reports. The source can mark names as having no known size and can set the cancel
 * flag once a given file reaches a given byte count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "common/errno_text.h"
#include "job_test_support.h"
#include "jobs/jobs.h"
#include "support/pe_fixture.h"
#include "support/temp_dir.h"

namespace gf {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

using test::MiB;
// Its byte count (31) is added to sound_size to make the job total. For example, 1200000 + 31 =
// 1200031.
const std::string kOriginalRealmlist = "set realmlist original.example\n";

using test::n;
// A modded game folder and a local source holding the originals.
class RestoreJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This must be set before make_game, which writes into this path.
    game = dir / "game";
    make_game();
    const auto src = dir / "mods";
    test::write_file(src / "original" / "realmlist.wtf", kOriginalRealmlist);
    // The original sound file is longer than one MiB. The expected lines show one progress report
    // at MiB and one at the end.
    test::write_file(src / "original" / "Data" / "sound.MPQ", std::string(sound_size, 's'));
    // It is held through a shared pointer so that tests can set unknown_sizes or the cancel fields
    // after SetUp, before calling restore().
    source = std::make_shared<test::SteeredSource>(src);
  }

  // The modded game folder, made anew.
  void make_game() const {
    // The folder is wiped first so that a test can rebuild it between cases after an earlier
    // restore has changed it.
    fs::remove_all(game);
    test::write_file(game / "WoW.exe", "patched executable");
    test::write_file(game / "WoW.exe.original", original_exe);
    test::write_file(game / "VanillaHelpers.dll", "vh");
    test::write_file(game / "dxvk.conf", "conf");
    test::write_file(game / "dlls.txt", "VanillaHelpers.dll\n");
    test::write_file(game / "Data" / "sound.MPQ", "modded sound");
    // Neither this file nor the nampower.dll folder may be touched by the restore. The first test
    // checks both afterwards.
    test::write_file(game / "other.dll", "not ours");
    fs::create_directories(game / "nampower.dll");  // a folder, not a plug-in file
  }

  // By default it uses a fresh flag that is not set, so the job runs to its end.
  std::vector<std::string> restore(const CancelFlag& cancel = make_cancel_flag()) {
    return test::run_restore_rendered(game, source, cancel);
  }

  test::TempDir dir;
  fs::path game;
  // The restore must bring these exact bytes back as WoW.exe.
  const std::vector<std::uint8_t> original_exe = test::make_client_pe();
  std::uint64_t sound_size = 1200000;
  std::shared_ptr<test::SteeredSource> source;
};

TEST_F(RestoreJobTest, RemovesPluginsRestoresTheExecutableAndFetchesTheOriginals) {
  const std::uint64_t total = sound_size + kOriginalRealmlist.size();
  // This gives the patched executable an unusual mode, so the test can check that the restored
  // file keeps it.
  fs::permissions(game / "WoW.exe", fs::perms(0751));
  // After sound.MPQ the done count is 1200000 of 1200031. Only realmlist.wtf's 31 bytes bring it
  // to the total.
  EXPECT_EQ(restore(), (Lines{
                           "Started",
                           "Log removed: VanillaHelpers.dll",
                           "Log removed: dxvk.conf",
                           "Log removed: dlls.txt",
                           "Log restored: WoW.exe",
                           "FileStarted Data/sound.MPQ",
                           "FileProgress Data/sound.MPQ " + n(MiB) + "/" + n(sound_size),
                           "Overall " + n(MiB) + "/" + n(total),
                           "FileProgress Data/sound.MPQ " + n(sound_size) + "/" + n(sound_size),
                           "Overall " + n(sound_size) + "/" + n(total),
                           "FileDone Data/sound.MPQ written",
                           "FileStarted realmlist.wtf",
                           "FileProgress realmlist.wtf " + n(kOriginalRealmlist.size()) + "/" +
                               n(kOriginalRealmlist.size()),
                           "Overall " + n(total) + "/" + n(total),
                           "FileDone realmlist.wtf written",
                           "Finished",
                       }));
  EXPECT_FALSE(fs::exists(game / "VanillaHelpers.dll"));
  EXPECT_FALSE(fs::exists(game / "dxvk.conf"));
  EXPECT_FALSE(fs::exists(game / "dlls.txt"));
  // The backup is gone once its contents are back in WoW.exe.
  EXPECT_FALSE(fs::exists(game / "WoW.exe.original"));
  EXPECT_TRUE(test::read_bytes(game / "WoW.exe") == original_exe);
  // The mode set at the start survives the copy of the backup over the executable.
  EXPECT_EQ(fs::status(game / "WoW.exe").permissions(), fs::perms(0751));
  EXPECT_EQ(test::read_text(game / "Data" / "sound.MPQ"), std::string(sound_size, 's'));
  EXPECT_EQ(test::read_text(game / "realmlist.wtf"), kOriginalRealmlist);
  EXPECT_EQ(test::read_text(game / "other.dll"), "not ours");
  EXPECT_TRUE(fs::is_directory(game / "nampower.dll"));
}

TEST_F(RestoreJobTest, WithoutBackupOrOriginalsOnlyRemovesWhatIsThere) {
  // With no backup there is no "restored" line. With no dlls.txt there is no removal of it. With
  // no originals folder there are no transfers.
  fs::remove(game / "WoW.exe.original");
  fs::remove(game / "dlls.txt");
  fs::remove_all(dir / "mods" / "original");
  EXPECT_EQ(restore(), (Lines{"Started", "Log removed: VanillaHelpers.dll", "Log removed: dxvk.conf", "Finished"}));
  // Without a backup, the patched executable is left as it was.
  EXPECT_EQ(test::read_text(game / "WoW.exe"), "patched executable");
}

// Anything at the backup's name that does not lead to a regular file is no backup: WoW.exe and
// the thing itself stay as they are, and the rest of the restore goes on.
TEST_F(RestoreJobTest, OnlyARegularFileCountsAsTheBackup) {
  // The link target lies outside the game folder. This way the LinkToAFile case can check that
  // only the link is removed and the target survives.
  const auto outside = dir / "elsewhere" / "WoW.exe.original";
  test::write_file(outside, original_exe);
  enum class Backup { Folder, LinkToAFile, LinkToNothing };
  struct Case {
    const char* what;
    Backup backup;
    bool restored;
  };
  const Case cases[] = {
      {"a folder", Backup::Folder, false},
      {"a link to a regular file", Backup::LinkToAFile, true},
      {"a link that leads nowhere", Backup::LinkToNothing, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh game folder, because the previous case's restore removed and
    // replaced files.
    make_game();
    const auto backup = game / "WoW.exe.original";
    // This removes the regular backup make_game wrote, so that the case's own kind of entry can
    // take its name.
    fs::remove(backup);
    switch (c.backup) {
      case Backup::Folder: test::write_file(backup / "inside.txt", "a file in the folder"); break;
      case Backup::LinkToAFile: fs::create_symlink(outside, backup); break;
      case Backup::LinkToNothing: fs::create_symlink(dir / "elsewhere" / "none", backup); break;
    }
    const auto lines = restore();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Finished");
    // The restored line must appear exactly once, or not at all.
    EXPECT_EQ(std::ranges::count(lines, std::string("Log restored: WoW.exe")), c.restored ? 1 : 0)
        << testing::PrintToString(lines);
    if (c.restored) {
      EXPECT_TRUE(test::read_bytes(game / "WoW.exe") == original_exe);
      // symlink_status does not follow the link, so this checks that the link itself is gone.
      EXPECT_FALSE(fs::exists(fs::symlink_status(backup)));
      EXPECT_TRUE(test::read_bytes(outside) == original_exe) << "the link went, not the file it led to";
    } else {
      EXPECT_EQ(test::read_text(game / "WoW.exe"), "patched executable");
    }
    if (c.backup == Backup::Folder) {
      EXPECT_EQ(test::read_text(backup / "inside.txt"), "a file in the folder");
    }
    if (c.backup == Backup::LinkToNothing) {
      // A link that leads nowhere is left in place as a link.
      EXPECT_TRUE(fs::is_symlink(backup));
    }
    // Whatever the backup was, the rest of the restore still ran: the plug-in list went and the
    // originals arrived.
    EXPECT_FALSE(fs::exists(game / "dlls.txt"));
    EXPECT_EQ(test::read_text(game / "Data" / "sound.MPQ"), std::string(sound_size, 's'));
    EXPECT_EQ(test::read_text(game / "realmlist.wtf"), kOriginalRealmlist);
  }
}

TEST_F(RestoreJobTest, UnknownSizesCountAsZeroSoDoneCanExceedTheTotal) {
  // realmlist.wtf now adds nothing to the total, so the total is 1200000. Its 31 bytes still count
  // as done, giving 1200031/1200000.
  source->unknown_sizes = {"original/realmlist.wtf"};
  const auto lines = restore();
  ASSERT_GE(lines.size(), 2u);
  // This is the Overall line just before "FileDone realmlist.wtf written" and "Finished".
  EXPECT_EQ(lines[lines.size() - 3], "Overall " + n(sound_size + kOriginalRealmlist.size()) + "/" + n(sound_size));
  EXPECT_EQ(lines.back(), "Finished");

  // Nothing known: no total anywhere, and a transfer without one shows none
  // (the files restored above are up to date now and report nothing).
  test::write_file(dir / "mods" / "original" / "empty.txt", "");
  // With every size unknown the total is 0. The empty file's own progress has no total and shows
  // "?".
  source->unknown_sizes = {"original/realmlist.wtf", "original/Data/sound.MPQ", "original/empty.txt"};
  const auto again = restore();
  const Lines empty_part = {"FileStarted empty.txt", "FileProgress empty.txt 0/?",
                            "Overall 0/0", "FileDone empty.txt written"};
  // std::search requires these four lines to appear next to each other, in this order.
  EXPECT_NE(std::search(again.begin(), again.end(), empty_part.begin(), empty_part.end()), again.end());
}

TEST_F(RestoreJobTest, ATransferWithoutATotalShowsTheRestoreTotal) {
  // An empty original: its copy reports no total of its own.
  test::write_file(dir / "mods" / "original" / "empty.txt", "");
  const std::uint64_t total = sound_size + kOriginalRealmlist.size();
  const auto lines = restore();
  // The empty file reports the restore total 1200031 in place of its own. A done count of 1200000
  // places it after Data/sound.MPQ and before realmlist.wtf.
  const Lines empty_part = {"FileStarted empty.txt", "FileProgress empty.txt 0/" + n(total),
                            "Overall " + n(sound_size) + "/" + n(total), "FileDone empty.txt written"};
  EXPECT_NE(std::search(lines.begin(), lines.end(), empty_part.begin(), empty_part.end()), lines.end())
      << testing::PrintToString(lines);
  EXPECT_EQ(lines.back(), "Finished");
}

TEST_F(RestoreJobTest, CancelBetweenOriginalsStopsBeforeTheNextOne) {
  // Set by the first original's last report, which comes once it is in place.
  source->cancel_in = "original/Data/sound.MPQ";
  // This cancels at the sound file's last report, after the file is in place, so the cancel takes
  // effect before realmlist.wtf starts.
  source->cancel_at = sound_size;
  const auto lines = restore();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
            (Lines{"Overall " + n(sound_size) + "/" + n(sound_size + kOriginalRealmlist.size()),
                   "FileDone Data/sound.MPQ written", "Cancelled"}));
  EXPECT_EQ(test::read_text(game / "Data" / "sound.MPQ"), std::string(sound_size, 's'));
  EXPECT_FALSE(fs::exists(game / "realmlist.wtf"));
  // No partial file is left behind for the original that never started.
  EXPECT_FALSE(fs::exists(game / "realmlist.wtf.part"));
}

TEST_F(RestoreJobTest, CancelBeforeTheFirstRemovalTouchesNothing) {
  auto cancel = make_cancel_flag();
  // The flag is set before the job starts, so the job stops right after "Started", before any
  // removal.
  cancel->store(true);
  EXPECT_EQ(restore(cancel), (Lines{"Started", "Cancelled"}));
  EXPECT_TRUE(fs::exists(game / "VanillaHelpers.dll"));
  EXPECT_TRUE(fs::exists(game / "WoW.exe.original"));
}

TEST_F(RestoreJobTest, CancelDuringAnOriginalTransferEndsTheJob) {
  source->cancel_in = "original/Data/sound.MPQ";
  // Any report from 1 byte up triggers the cancel, so it fires at the first report, at MiB.
  source->cancel_at = 1;
  const auto lines = restore();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
            (Lines{"FileProgress Data/sound.MPQ " + n(MiB) + "/" + n(sound_size),
                   "Overall " + n(MiB) + "/" + n(sound_size + kOriginalRealmlist.size()), "Cancelled"}));
  // The interrupted transfer leaves the modded file as it was, and its .part file is removed.
  EXPECT_EQ(test::read_text(game / "Data" / "sound.MPQ"), "modded sound");
  EXPECT_FALSE(fs::exists(game / "Data" / "sound.MPQ.part"));
  EXPECT_FALSE(fs::exists(game / "realmlist.wtf"));
}

TEST_F(RestoreJobTest, BackupThatCannotBeCopiedFailsForTheExecutable) {
  fs::remove(game / "WoW.exe");
  // A folder now stands at WoW.exe, so copying the backup onto it fails with EISDIR.
  test::write_file(game / "WoW.exe" / "in-the-way", "x");
  const auto lines = restore();
  EXPECT_EQ(lines.back(), "Failed [WoW.exe] " + errno_text(EISDIR));
  // The failed copy leaves the backup untouched.
  EXPECT_TRUE(test::read_bytes(game / "WoW.exe.original") == original_exe);
}

TEST_F(RestoreJobTest, OriginalThatCannotBePlacedFailsWithItsRelativeName) {
  fs::remove_all(game / "Data");
  // A file where the Data folder should be makes placing Data/sound.MPQ fail with ENOTDIR. The
  // error names the path relative to the game folder.
  test::write_file(game / "Data", "a file where the folder should be");
  const auto lines = restore();
  EXPECT_EQ(Lines(lines.end() - 2, lines.end()),
            (Lines{"FileStarted Data/sound.MPQ", "Failed [Data/sound.MPQ] " + errno_text(ENOTDIR)}));
  // The job stops at that failure, so the later original is never fetched.
  EXPECT_FALSE(fs::exists(game / "realmlist.wtf"));
}

}  // namespace
}  // namespace gf
