// One job at a time in a game folder: a job holds an exclusive lock on the folder from its
// start to its last message, and a job that finds the folder locked fails at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "job_test_support.h"
#include "jobs/jobs.h"
#include "support/folder_flock.h"
#include "support/temp_dir.h"

namespace gf {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Every path below `folder`, sorted.
Lines entries_of(const fs::path& folder) {
  Lines names;
  // The walk is recursive, so files written below Data or anywhere else in the folder would show
  // up too.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// nampower.dll already sits in the game folder but not in mods. An original realmlist.wtf gives
// the restore something to fetch.
class JobLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game = dir / "game";
    test::write_file(game / "WoW.exe", "client");
    fs::create_directories(game / "Data");
    test::write_file(game / "nampower.dll", "installed before");
    test::write_file(dir / "mods" / "VanillaHelpers.dll", "VH");
    test::write_file(dir / "mods" / "original" / "realmlist.wtf", "set realmlist original.example\n");
    source = std::make_shared<test::SteeredSource>(dir / "mods");
  }

  InstallJob install_job() const {
    InstallJob j;
    j.game_path = game.string();
    j.version = "1172";
    j.files = {test::catalog_file("VanillaHelpers.dll")};
    j.tweaks.enabled = false;
    j.source = source;
    return j;
  }

  test::TempDir dir;
  fs::path game;
  std::shared_ptr<test::SteeredSource> source;
};

TEST_F(JobLockTest, AJobInALockedGameFolderFailsAtOnceAndTouchesNothing) {
  // The test itself holds the lock on the game folder. Both job kinds must then emit the same two
  // lines, naming the folder in the file slot and in the text.
  test::FolderFlock other(game);
  ASSERT_TRUE(other.held());
  const Lines refused = {"Started", "Failed [" + game.string() + "] another install or restore is using " + game.string()};
  EXPECT_EQ(test::run_install_rendered(install_job()), refused);
  EXPECT_EQ(test::run_restore_rendered(game, source), refused);
  // Nothing was added, so the refused jobs wrote neither dlls.txt nor a backup.
  EXPECT_EQ(entries_of(game), (Lines{"Data", "WoW.exe", "nampower.dll"}));
}

TEST_F(JobLockTest, EachJobHoldsTheLockWhileItRunsAndLeavesItFree) {
  std::vector<bool> taken_meanwhile;
  // Each fetch tries to take the lock from the test. Getting false shows that the running job
  // holds it; the install and the restore each fetch once, giving two values.
  source->on_fetch = [&](std::string_view) { taken_meanwhile.push_back(test::FolderFlock(game).held()); };
  EXPECT_EQ(test::run_install_rendered(install_job()).back(), "Finished");
  EXPECT_EQ(test::run_restore_rendered(game, source).back(), "Finished");
  EXPECT_EQ(taken_meanwhile, (std::vector<bool>{false, false}));
  // After both jobs end, the test can take the lock.
  EXPECT_TRUE(test::FolderFlock(game).held()) << "a finished job left the folder locked";

  // A job that failed lets go as well.
  source->on_fetch = nullptr;
  auto failing = install_job();
  // nampower.dll exists only in the game folder, not in mods, so this transfer fails.
  failing.files = {test::catalog_file("nampower.dll")};
  EXPECT_EQ(test::run_install_rendered(std::move(failing)).back(),
            "Failed [nampower.dll] source file missing: nampower.dll");
  EXPECT_TRUE(test::FolderFlock(game).held());
}

}  // namespace
}  // namespace gf
