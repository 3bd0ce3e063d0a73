// The files that both jobs read or write whole in the game folder (WoW.exe, its backup
// WoW.exe.original, dlls.txt) when they are not what the job expects: a node that is not a
// regular file is refused without waiting on it (a restore takes one at the backup's name for
// no backup), a backup that does not read as an executable is never trusted nor made, and a
// backup that is the executable itself under a second name is no backup.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "job_test_support.h"
#include "jobs/jobs.h"
#include "support/pe_fixture.h"
#include "support/temp_dir.h"
#include "support/unanswered_fifo.h"
#include "vanilla_tweaks/vanilla_tweaks.h"
#include "vossel_patch/server_patch.h"

namespace gf {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const std::string kDamaged = "backup WoW.exe.original cannot be used, WoW.exe left as it is (replace or remove the backup): ";

class GameFileNodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game = dir / "game";
    fs::create_directories(game / "Data");
    fs::create_directories(dir / "mods");
    client = test::make_client_pe();
    patched = client;
    ASSERT_TRUE(apply_server_patch(patched, "1172"));
    source = std::make_shared<test::SteeredSource>(dir / "mods");
  }

  // An install of no files with the server patch on (or only the tweaks).
  Lines install(bool server_patch) const { return install(server_patch, !server_patch); }
  Lines install(bool server_patch, bool tweaks) const {
    InstallJob j;
    j.game_path = game.string();
    j.version = "1172";
    j.tweaks.enabled = tweaks;
    j.server_patch = server_patch;
    j.source = source;
    return test::run_install_rendered(std::move(j));
  }

  Lines restore() const { return test::run_restore_rendered(game, source); }

  test::TempDir dir;
  fs::path game;
  std::vector<std::uint8_t> client;
  std::vector<std::uint8_t> patched;
  std::shared_ptr<test::SteeredSource> source;
};

TEST_F(GameFileNodesTest, AFifoWhereTheJobExpectsAFileIsRefusedWithoutWaiting) {
  const std::string fifo_text = "not a regular file (FIFO)";
  enum class Job { ServerPatch, Tweaks, Restore };
  struct Case {
    const char* what;
    const char* fifo;   // the name in the game folder that is a FIFO
    bool link;          // that name is a link to a FIFO outside the game folder
    const char* kept;   // a regular file in the game folder that holds the client before and after
    Job job;
    std::string last_line;
  };
  const Case cases[] = {
      {"the executable, server patch", "WoW.exe", false, nullptr, Job::ServerPatch, "Failed [WoW.exe] " + fifo_text},
      {"the executable, tweaks", "WoW.exe", false, nullptr, Job::Tweaks, "Failed [WoW.exe] " + fifo_text},
      {"a link to a FIFO as the executable", "WoW.exe", true, nullptr, Job::ServerPatch,
       "Failed [WoW.exe] " + fifo_text},
      {"the backup, install", "WoW.exe.original", false, "WoW.exe", Job::ServerPatch,
       "Failed [WoW.exe] " + kDamaged + fifo_text},
      {"the backup, restore (no backup, so WoW.exe stays)", "WoW.exe.original", false, "WoW.exe", Job::Restore,
       "Finished"},
      {"the executable, restored over", "WoW.exe", false, "WoW.exe.original", Job::Restore,
       "Failed [WoW.exe] " + fifo_text},
      {"the DLL list", "dlls.txt", false, "WoW.exe", Job::ServerPatch, "Failed [dlls.txt] " + fifo_text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(game);
    fs::remove_all(dir / "elsewhere");
    fs::create_directories(game / "Data");
    std::optional<test::UnansweredFifo> fifo;
    if (c.link) {
      fifo.emplace(dir / "elsewhere" / "fifo");
      fs::create_symlink(fifo->path(), game / c.fifo);
    } else {
      fifo.emplace(game / c.fifo);
    }
    if (c.kept) test::write_file(game / c.kept, client);

    const Lines lines = c.job == Job::Restore ? restore() : install(c.job == Job::ServerPatch);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.last_line);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo->path()))) << "the FIFO was replaced";
    if (c.kept) {
      EXPECT_TRUE(test::read_bytes(game / c.kept) == client);
    } else {
      EXPECT_FALSE(fs::exists(game / "WoW.exe.original")) << "a backup of nothing was made";
    }
  }
}

TEST_F(GameFileNodesTest, ALinkedExecutableAndALinkedBackupAreStillUsed) {
  fs::create_directories(dir / "clients");
  test::write_file(dir / "clients" / "WoW.exe", patched);
  test::write_file(dir / "clients" / "WoW.exe.original", client);
  fs::create_symlink(dir / "clients" / "WoW.exe", game / "WoW.exe");
  fs::create_symlink(dir / "clients" / "WoW.exe.original", game / "WoW.exe.original");
  EXPECT_EQ(install(true).back(), "Finished");
  EXPECT_TRUE(test::read_bytes(dir / "clients" / "WoW.exe") == patched);
  EXPECT_EQ(restore(), (Lines{"Started", "Log removed: dlls.txt", "Log restored: WoW.exe", "Finished"}));
  EXPECT_TRUE(fs::is_symlink(game / "WoW.exe"));
  EXPECT_TRUE(test::read_bytes(dir / "clients" / "WoW.exe") == client);
}

TEST_F(GameFileNodesTest, ABackupThatDoesNotReadAsAnExecutableIsNeverTrusted) {
  auto cut_short = client;
  cut_short.resize(client.size() / 2);
  auto no_signature = client;
  no_signature[test::kClientPeOffset] = 'X';
  struct Case {
    const char* what;
    std::vector<std::uint8_t> backup;
    std::string reason;
  };
  const Case cases[] = {
      {"empty", {}, "not a valid PE executable (missing DOS header)"},
      {"text", std::vector<std::uint8_t>{'o', 'r', 'i', 'g', 'i', 'n', 'a', 'l'},
       "not a valid PE executable (missing DOS header)"},
      {"no PE signature", no_signature, "not a valid PE executable (missing PE signature)"},
      {"cut short", cut_short, "not a valid PE executable (section data cut short)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(game / "dlls.txt");  // left by the install of the case before
    test::write_file(game / "WoW.exe", patched);
    test::write_file(game / "WoW.exe.original", c.backup);

    // The restore puts nothing over the executable and keeps the backup for a look.
    EXPECT_EQ(restore(), (Lines{"Started", "Failed [WoW.exe] " + kDamaged + c.reason}));
    EXPECT_TRUE(test::read_bytes(game / "WoW.exe") == patched);
    EXPECT_TRUE(test::read_bytes(game / "WoW.exe.original") == c.backup);

    // An install does not patch an executable whose backup is of no use.
    EXPECT_EQ(install(true), (Lines{"Started", "Log server patch: patching WoW.exe...",
                                    "Failed [WoW.exe] " + kDamaged + c.reason}));
    EXPECT_TRUE(test::read_bytes(game / "WoW.exe") == patched);
    EXPECT_TRUE(test::read_bytes(game / "WoW.exe.original") == c.backup);
  }

  // A good backup is used as ever.
  test::write_file(game / "WoW.exe.original", client);
  EXPECT_EQ(install(true).back(), "Finished");
  EXPECT_TRUE(test::read_bytes(game / "WoW.exe.original") == client);
  EXPECT_EQ(restore().back(), "Finished");
  EXPECT_TRUE(test::read_bytes(game / "WoW.exe") == client);
  EXPECT_FALSE(fs::exists(game / "WoW.exe.original"));
}

// A WoW.exe that is no whole executable is never copied to the backup, whether the patch turns
// it down (with its own text, as ever) or would take it: a restore refuses such a backup, and
// patching without one would leave no way back.
TEST_F(GameFileNodesTest, AnExecutableThatDoesNotReadAsOneNeverBecomesTheBackup) {
  const std::string text = "set realmlist logon.example\n";
  const std::vector<std::uint8_t> text_file(text.begin(), text.end());
  // Long enough for every tweak, so the tweaks alone would patch it.
  const std::vector<std::uint8_t> long_text(test::kClientPeSize, 't');
  // Its last section ends past the end of the file, though every tweak still fits.
  auto cut_short = client;
  cut_short.resize(client.size() - 0x1000);
  const auto patcher_text = [](std::vector<std::uint8_t> exe, bool server_patch) {
    auto labels = server_patch ? apply_server_patch(exe, "1172") : apply_vanilla_tweaks(exe, Tweaks{});
    return labels ? std::string("(the patch takes it)") : labels.error();
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> exe;
    bool server_patch;
    bool tweaks;
    std::string message;
  };
  const Case cases[] = {
      {"a text file, server patch", text_file, true, false, patcher_text(text_file, true)},
      {"a text file, tweaks", text_file, false, true, patcher_text(text_file, false)},
      {"a text file, both", text_file, true, true, patcher_text(text_file, true)},
      {"a long text file, tweaks", long_text, false, true, "not a valid PE executable (missing DOS header)"},
      {"an executable cut short, tweaks", cut_short, false, true,
       "not a valid PE executable (section data cut short)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(game / "dlls.txt");          // left by the install of the case before
    fs::remove(game / "WoW.exe.original");  // the same, had it made one
    test::write_file(game / "WoW.exe", c.exe);
    const std::string phase = c.server_patch ? "server patch" : "vanilla tweaks";
    EXPECT_EQ(install(c.server_patch, c.tweaks),
              (Lines{"Started", "Log " + phase + ": patching WoW.exe...", "Failed [WoW.exe] " + c.message}));
    EXPECT_TRUE(test::read_bytes(game / "WoW.exe") == c.exe);
    EXPECT_FALSE(fs::exists(fs::symlink_status(game / "WoW.exe.original"))) << "a backup of no executable was made";
  }
}

// WoW.exe and WoW.exe.original as one file (a link either way, both links to one file, or two
// hard links) hold one copy of the executable between them, not two: an install would patch
// the only unpatched bytes and a restore would copy the file onto itself and delete it.
TEST_F(GameFileNodesTest, AnExecutableAndItsBackupThatAreOneFileAreNoBackup) {
  test::write_file(dir / "mods" / "original" / "realmlist.wtf", "set realmlist original.example\n");
  const auto exe = game / "WoW.exe";
  const auto backup = game / "WoW.exe.original";
  const auto elsewhere = dir / "clients" / "WoW.exe";
  enum class Shape { ExeLinksToBackup, BackupLinksToExe, BothLinkElsewhere, HardLinks };
  struct Case {
    const char* what;
    Shape shape;
  };
  const Case cases[] = {
      {"WoW.exe a link to the backup", Shape::ExeLinksToBackup},
      {"the backup a link to WoW.exe", Shape::BackupLinksToExe},
      {"both links to one file", Shape::BothLinkElsewhere},
      {"hard links", Shape::HardLinks},
  };
  const std::string one_file = kDamaged + "it is the same file as WoW.exe (a link), not a copy of it";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(game);
    fs::remove_all(elsewhere.parent_path());
    fs::create_directories(game / "Data");
    switch (c.shape) {
      case Shape::ExeLinksToBackup:
        test::write_file(backup, client);
        fs::create_symlink("WoW.exe.original", exe);
        break;
      case Shape::BackupLinksToExe:
        test::write_file(exe, client);
        fs::create_symlink("WoW.exe", backup);
        break;
      case Shape::BothLinkElsewhere:
        test::write_file(elsewhere, client);
        fs::create_symlink(elsewhere, exe);
        fs::create_symlink(elsewhere, backup);
        break;
      case Shape::HardLinks:
        test::write_file(exe, client);
        fs::create_hard_link(exe, backup);
        break;
    }
    const bool exe_link = fs::is_symlink(exe);
    const bool backup_link = fs::is_symlink(backup);
    const auto expect_untouched = [&] {
      EXPECT_EQ(fs::is_symlink(exe), exe_link);
      EXPECT_EQ(fs::is_symlink(backup), backup_link);
      std::error_code ec;
      EXPECT_TRUE(fs::equivalent(exe, backup, ec)) << ec.message();
      EXPECT_TRUE(test::read_bytes(exe) == client);
    };

    // Either phase stops before it writes WoW.exe.
    EXPECT_EQ(install(true), (Lines{"Started", "Log server patch: patching WoW.exe...", "Failed [WoW.exe] " + one_file}));
    expect_untouched();
    EXPECT_EQ(install(false),
              (Lines{"Started", "Log vanilla tweaks: patching WoW.exe...", "Failed [WoW.exe] " + one_file}));
    expect_untouched();

    // The restore finds no backup, leaves both names alone and goes on with the originals.
    const Lines lines = restore();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Finished");
    EXPECT_EQ(std::ranges::count(lines, std::string("Log restored: WoW.exe")), 0) << testing::PrintToString(lines);
    EXPECT_EQ(std::ranges::count(lines, std::string("FileDone realmlist.wtf written")), 1);
    expect_untouched();
    EXPECT_EQ(test::read_text(game / "realmlist.wtf"), "set realmlist original.example\n");
  }
}

}  // namespace
}  // namespace gf
