/*
 * Tests start_install and start_restore, which run a job on a worker and hand back a RunningJob
 * with its message queue, cancel flag and join. The test reads every message until the queue
 * closes, then joins. A second test drops the receiver and checks that the worker still finishes
 * the install.
 */
#include "jobs/job_runner.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "job_test_support.h"
#include "source/local_source.h"
#include "support/temp_dir.h"

namespace gf {
namespace {

namespace fs = std::filesystem;

// Waits on the queue until it closes, as the command line does.
std::vector<std::string> receive_all(RunningJob& job) {
  std::vector<std::string> lines;
  while (auto m = job.messages.recv()) lines.push_back(test::render(*m));
  return lines;
}

struct RunnerTest : ::testing::Test {
  // The originals differ from the 1172 realmlist, so a restore is visible in the file. dxvk.conf
  // in the game folder gives the restore something to remove.
  void SetUp() override {
    test::write_file(dir / "game" / "WoW.exe", "exe");
    fs::create_directories(dir / "game" / "Data");
    test::write_file(dir / "mods" / "1172" / "realmlist.wtf", "set realmlist a\n");
    test::write_file(dir / "mods" / "original" / "realmlist.wtf", "set realmlist bb\n");
    test::write_file(dir / "game" / "dxvk.conf", "conf");
  }

  InstallJob install_job() const {
    InstallJob job;
    job.game_path = (dir / "game").string();
    job.version = "1172";
    job.files = {test::catalog_file("realmlist.wtf")};
    job.tweaks.enabled = false;
    job.source = std::make_shared<LocalSource>(dir / "mods");
    return job;
  }

  test::TempDir dir;
};

TEST_F(RunnerTest, InstallAndRestoreWorkersReportUntilTheQueueCloses) {
  auto install = start_install(install_job());
  // A freshly started job's flag starts clear.
  EXPECT_FALSE(is_cancelled(install.cancel));
  EXPECT_EQ(receive_all(install),
            (std::vector<std::string>{"Started", "FileStarted realmlist.wtf", "FileProgress realmlist.wtf 16/16",
                                      "Overall 16/16", "FileDone realmlist.wtf written", "Finished"}));
  install.join();
  EXPECT_EQ(test::read_text(dir / "game" / "realmlist.wtf"), "set realmlist a\n");

  auto restore = start_restore(RestoreJob{(dir / "game").string(), std::make_shared<LocalSource>(dir / "mods")});
  const auto lines = receive_all(restore);
  restore.join();
  ASSERT_FALSE(lines.empty());
  // Removing dxvk.conf is the restore's first message after Started.
  EXPECT_EQ(lines[1], "Log removed: dxvk.conf");
  EXPECT_EQ(lines.back(), "Finished");
  EXPECT_EQ(test::read_text(dir / "game" / "realmlist.wtf"), "set realmlist bb\n");
}

TEST_F(RunnerTest, WorkerCompletesWhenNobodyReads) {
  {
    auto install = start_install(install_job());
    { auto gone = std::move(install.messages); }
  }  // leaving the scope waits for the worker
  EXPECT_EQ(test::read_text(dir / "game" / "realmlist.wtf"), "set realmlist a\n");
  // realmlist.wtf is not a DLL, so the list the worker wrote is empty.
  EXPECT_EQ(test::read_text(dir / "game" / "dlls.txt"), "");
}

}  // namespace
}  // namespace gf
