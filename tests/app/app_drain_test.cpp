// The job part of a frame: each worker message and its effect on the state.
#include <gtest/gtest.h>

#include "app_test_support.h"

namespace gf {
namespace {

class AppDrain : public testing::Test {
 protected:
  test::TempDir dir;
  App app = test::make_app(dir / "glimmerfen.toml");
  // Every expected log and status text below is in English.
  void SetUp() override { app.lang = "en"; }
};

TEST_F(AppDrain, FileMessagesSetTheCurrentFileItsProgressAndTheLog) {
  auto worker = test::give_job(app);
  app.file_fraction = 0.7f;
  app.file_progress_text = "old";
  worker.send(msg::Started{});
  worker.send(msg::FileStarted{"d3d11.dll"});
  // One update drains every message waiting in the channel, in order. FileStarted resets the
  // fraction and the progress text left over from before.
  app.update();
  EXPECT_EQ(app.current_file, "d3d11.dll");
  EXPECT_EQ(app.file_fraction, 0.0f);
  EXPECT_EQ(app.file_progress_text, "");
  EXPECT_EQ(app.log, (std::vector<std::string>{"Applying: d3d11.dll"}));

  // 1536 of 4096 gives a fraction of 0.375. The text shows both sizes in KB with one decimal.
  worker.send(msg::FileProgress{1536, "d3d11.dll", 4096});
  app.update();
  EXPECT_FLOAT_EQ(app.file_fraction, 0.375f);
  EXPECT_EQ(app.file_progress_text, "d3d11.dll: 1.5 KB of 4.0 KB");

  // Without a total, or a total of 0, nothing changes.
  worker.send(msg::FileProgress{4000, "d3d11.dll", std::nullopt});
  // A total that is missing or zero would divide by nothing. Both messages are ignored, and the
  // previous fraction and text stay.
  worker.send(msg::FileProgress{4000, "d3d11.dll", 0});
  app.update();
  EXPECT_FLOAT_EQ(app.file_fraction, 0.375f);
  EXPECT_EQ(app.file_progress_text, "d3d11.dll: 1.5 KB of 4.0 KB");

  // 5000 of 4096 caps the fraction at 1.0. Each FileDone adds to files_done, and the second
  // argument only picks between the "Applied" and "Verified" texts.
  worker.send(msg::FileProgress{5000, "d3d11.dll", 4096});
  worker.send(msg::FileDone{"d3d11.dll", false});
  worker.send(msg::FileDone{"dxvk.conf", true});
  // A Log message's text goes into the log as it is.
  worker.send(msg::Log{"a line of the worker's own"});
  app.update();
  EXPECT_EQ(app.file_fraction, 1.0f);
  EXPECT_EQ(app.files_done, 2u);
  EXPECT_EQ(app.log, (std::vector<std::string>{"Applying: d3d11.dll", "Applied: d3d11.dll",
                                               "Verified (already up to date): dxvk.conf",
                                               "a line of the worker's own"}));
  // No Finished message and a sender that is still alive keep the job open.
  EXPECT_TRUE(app.job.has_value());
}

TEST_F(AppDrain, OverallProgressRoundsThePercentageToTheNearestEvenOnATie) {
  struct Case {
    std::uint64_t done, total;
    float fraction;
    const char* text;
  };
  // The percentage uses round-half-to-even: 12.5 gives 12 and 37.5 gives 38. A done count above
  // the total caps at 100%.
  const Case cases[] = {
      {1, 8, 0.125f, "1 B of 8 B - 12%"},     // 12.5 -> 12
      {3, 8, 0.375f, "3 B of 8 B - 38%"},     // 37.5 -> 38
      {1, 3, 1.0f / 3, "1 B of 3 B - 33%"},   // 33.33...
      {2, 3, 2.0f / 3, "2 B of 3 B - 67%"},   // 66.66...
      {9, 4, 1.0f, "9 B of 4 B - 100%"},      // more than the total
      {1048576, 2097152, 0.5f, "1.0 MB of 2.0 MB - 50%"},
  };
  auto worker = test::give_job(app);
  for (const Case& c : cases) {
    worker.send(msg::Overall{c.done, c.total});
    app.update();
    EXPECT_FLOAT_EQ(app.overall_fraction, c.fraction) << c.text;
    EXPECT_EQ(app.overall_progress_text, c.text);
  }
  // A zero total changes neither the fraction nor the text; both keep the last case's values.
  worker.send(msg::Overall{5, 0});
  app.update();
  EXPECT_EQ(app.overall_progress_text, "1.0 MB of 2.0 MB - 50%");
  EXPECT_FLOAT_EQ(app.overall_fraction, 0.5f);

  // Each Overall message is formatted in the language current when it is handled, so switching
  // language changes the next text.
  app.lang = "pt-BR";
  worker.send(msg::Overall{1048576, 2097152});
  app.update();
  EXPECT_EQ(app.overall_progress_text, "1.0 MB de 2.0 MB - 50%");
}

TEST_F(AppDrain, FailedLogsAndSetsTheStatusAndTheJobEndsWhenTheWorkerLetsGo) {
  auto worker = test::give_job(app);
  worker.send(msg::Failed{std::string("WoW.exe"), "disk full"});
  // A failure without a file name still logs, with nothing after "Error in".
  worker.send(msg::Failed{std::nullopt, "no file named"});
  app.update();
  EXPECT_EQ(app.log, (std::vector<std::string>{"Error in WoW.exe: disk full", "Error in : no file named"}));
  // The status takes the last failure's reason.
  EXPECT_EQ(app.status, "Error: no file named");
  EXPECT_TRUE(app.job.has_value());
  { auto gone = std::move(worker); }
  app.update();
  EXPECT_FALSE(app.job.has_value());
  EXPECT_EQ(app.status, "Error: no file named");
}

TEST_F(AppDrain, FinishedEndsTheJobAfterEveryWaitingMessageIsHandled) {
  auto worker = test::give_job(app);
  // Finished ends the job, yet the messages queued behind it are still handled in the same update.
  worker.send(msg::Finished{});
  worker.send(msg::Log{"after the end"});
  worker.send(msg::FileDone{"late.dll", false});
  app.update();
  EXPECT_FALSE(app.job.has_value());
  EXPECT_EQ(app.status, "Installation completed successfully!");
  EXPECT_EQ(app.log, (std::vector<std::string>{"--- Installation complete! ---", "after the end", "Applied: late.dll"}));
  EXPECT_EQ(app.files_done, 1u);
}

TEST_F(AppDrain, RestoreModeChoosesTheRestoreTexts) {
  // Set before the job starts. It switches the FileDone, Finished and Cancelled texts to their
  // restore versions.
  app.restore_mode = true;
  auto worker = test::give_job(app);
  worker.send(msg::FileDone{"Data/sound.MPQ", true});
  worker.send(msg::Finished{});
  app.update();
  EXPECT_EQ(app.log, (std::vector<std::string>{"Restored: Data/sound.MPQ", "--- Game restored to the original version! ---"}));
  EXPECT_EQ(app.status, "Game restored to the original version!");

  app.log.clear();
  auto again = test::give_job(app);
  again.send(msg::Cancelled{});
  app.update();
  EXPECT_FALSE(app.job.has_value());
  EXPECT_EQ(app.log, (std::vector<std::string>{"--- Restore cancelled by the user. ---"}));
  // Cancelling a restore gets its own log line, but the status is the same text an install uses.
  EXPECT_EQ(app.status, "Installation cancelled.");
}

TEST_F(AppDrain, CancelledInstallLogsAndEndsTheJob) {
  auto worker = test::give_job(app);
  worker.send(msg::Cancelled{});
  app.update();
  EXPECT_FALSE(app.job.has_value());
  EXPECT_EQ(app.log, (std::vector<std::string>{"--- Installation cancelled by the user. ---"}));
  EXPECT_EQ(app.status, "Installation cancelled.");
}

TEST_F(AppDrain, WorkerGoneWithoutALastMessageEndsTheJobSilently) {
  app.status = "Applying research modifications to your installation... please wait.";
  auto worker = test::give_job(app);
  // An update with no waiting message leaves the job open.
  app.update();
  EXPECT_TRUE(app.job.has_value());
  worker.send(msg::FileStarted{"nampower.dll"});
  { auto gone = std::move(worker); }
  // The FileStarted sent before the sender was dropped is still handled, then the job ends. The
  // job ends without a log line, and the earlier status stays.
  app.update();
  EXPECT_FALSE(app.job.has_value());
  EXPECT_EQ(app.current_file, "nampower.dll");
  EXPECT_EQ(app.status, "Applying research modifications to your installation... please wait.");
}

}  // namespace
}  // namespace gf
