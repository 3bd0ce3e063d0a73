// The files that both jobs read or write whole in the game folder (WoW.exe, its backup
// WoW.exe.original, dlls.txt) when they are not what the job expects: a node that is not a
// regular file is refused without waiting on it (a restore takes one at the backup's name for
// no backup), and a backup that does not read as an executable is never trusted.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "job_test_support.h"
#include "jobs/jobs.h"
#include "support/pe_fixture.h"
#include "support/temp_dir.h"
#include "support/unanswered_fifo.h"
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
  Lines install(bool server_patch) const {
    InstallJob j;
    j.game_path = game.string();
    j.version = "1172";
    j.tweaks.enabled = !server_patch;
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

}  // namespace
}  // namespace gf
