// Starting install and restore jobs from the window's state, with real folders.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "app_test_support.h"

namespace gf {
namespace {

namespace fs = std::filesystem;

// Kept in catalog order, so the job copies exactly these two files.
const std::vector<ModFile> kTwoFiles = [] {
  std::vector<ModFile> files;
  for (const ModFile& file : mod_file_catalog()) {
    if (file.name == "VanillaHelpers.dll" || file.name == "realmlist.wtf") files.push_back(file);
  }
  return files;
}();

// A game folder and a local source; the window set to English and the local source.
class AppStart : public testing::Test {
 protected:
  // The local source has files at its top level, under the version folder, and under "original",
  // which restore reads from.
  void SetUp() override {
    fs::create_directories(game / "Data");
    test::write_file(game / "WoW.exe", "client");
    test::write_file(dir / "mods" / "VanillaHelpers.dll", "vh");
    test::write_file(dir / "mods" / "1172" / "realmlist.wtf", "set realmlist glimmerfen.net\n");
    test::write_file(dir / "mods" / "original" / "realmlist.wtf", "set realmlist original\n");
    app.lang = "en";
    // Spaces and a tab around the path check that the start of a job trims them.
    app.game_path_edit = "  " + game.string() + "\t";
    app.config.source_mode = SourceMode::Local;
    app.config.local_source_dir = (dir / "mods").string();
    // Both extras are turned off so the job only copies files.
    app.config.server_patch.enabled = false;
    app.config.vanilla_tweaks.enabled = false;
  }

  test::TempDir dir;
  fs::path game = dir / "game";
  App app = test::make_app(dir / "glimmerfen.toml");
};

TEST_F(AppStart, InstallRunsFromTheLocalFolderIntoTheTrimmedGameFolder) {
  app.status = "busy text set by the Start action";
  app.start_install(kTwoFiles);
  ASSERT_TRUE(app.job.has_value());
  EXPECT_FALSE(app.error.has_value());
  // Starting leaves the status as the caller set it. Only messages from the worker change it
  // later.
  EXPECT_EQ(app.status, "busy text set by the Start action");
  test::run_until_idle(app);
  EXPECT_EQ(app.log.front(), "Starting installation (version 1172)...");
  EXPECT_EQ(app.log.back(), "--- Installation complete! ---");
  EXPECT_EQ(app.status, "Installation completed successfully!");
  EXPECT_EQ(app.files_done, 2u);
  EXPECT_EQ(test::read_text(game / "VanillaHelpers.dll"), "vh");
  EXPECT_EQ(test::read_text(game / "realmlist.wtf"), "set realmlist glimmerfen.net\n");
  // Only the DLL is listed in dlls.txt; the realmlist file is not.
  EXPECT_EQ(test::read_text(game / "dlls.txt"), "VanillaHelpers.dll\n");
}

TEST_F(AppStart, InstallThatCannotBuildItsSourceShowsTheErrorAndStartsNothing) {
  struct Case {
    SourceMode mode;
    std::string client_335;
    std::string remote_url;
    std::string error;
  };
  const Case cases[] = {
      {SourceMode::Build, "", "", "Provide the Data/ folders of both clients (1.12.1 and 3.3.5a) to build the MPQs."},
      {SourceMode::Build, " \t\xE2\x80\x83", "", "Provide the Data/ folders of both clients (1.12.1 and 3.3.5a) to build the MPQs."},
      {SourceMode::Build, (dir / "client").string(), "", "Could not initialize the file source: 3.3.5a client folder not found: "},
      {SourceMode::Remote, "", "/", "Could not initialize the file source: base URL must not be empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    app.config.source_mode = c.mode;
    app.config.client_335_path = c.client_335;
    app.config.remote_base_url = c.remote_url;
    app.status = "busy";
    app.error.reset();
    app.log = {"kept"};
    app.start_install(kTwoFiles);
    EXPECT_FALSE(app.job.has_value());
    ASSERT_TRUE(app.error.has_value());
    EXPECT_TRUE(app.error->starts_with(c.error)) << *app.error;
    // A source that cannot be built clears the status and leaves the log untouched. No job is
    // created.
    EXPECT_EQ(app.status, "");
    EXPECT_EQ(app.log, std::vector<std::string>{"kept"});
  }
  EXPECT_FALSE(fs::exists(game / "dlls.txt"));
}

TEST_F(AppStart, InstallWithMissingFoldersOrFilesEndsWithTheErrorStatus) {
  struct Case {
    const char* what;
    fs::path local_dir;
    fs::path game_folder;
    const char* failed_file;
  };
  // This source holds only the first of the two files, so the second fails inside the worker.
  test::write_file(dir / "half" / "VanillaHelpers.dll", "vh");
  const Case cases[] = {
      {"no source folder", dir / "nowhere", game, "VanillaHelpers.dll"},
      {"a file missing in the source", dir / "half", game, "realmlist.wtf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.config.local_source_dir = c.local_dir.string();
    app.game_path_edit = c.game_folder.string();
    app.log.clear();
    app.start_install(kTwoFiles);
    // The job does start here; the missing folder or file is found later by the worker.
    ASSERT_TRUE(app.job.has_value());
    test::run_until_idle(app);
    EXPECT_TRUE(app.status.starts_with("Error: ")) << app.status;
    const std::string failed = std::string("Error in ") + c.failed_file + ": ";
    EXPECT_TRUE(std::ranges::any_of(app.log, [&](const std::string& line) { return line.starts_with(failed); }))
        << testing::PrintToString(app.log);
    // A failed file keeps the completion line from being logged.
    EXPECT_NE(app.log.back(), "--- Installation complete! ---");
  }
}

TEST_F(AppStart, RestoreResetsTheDisplayAndTakesBuildModeAsTheLocalFolder) {
  // In build mode, restore reads from the local folder's "original" files.
  app.config.source_mode = SourceMode::Build;
  app.log = {"old line"};
  app.files_done = 4;
  app.files_total = 9;
  app.file_fraction = 0.5f;
  app.overall_fraction = 0.25f;
  app.file_progress_text = "old file progress";
  app.overall_progress_text = "old overall";
  app.current_file = "old.dll";
  app.start_restore();
  ASSERT_TRUE(app.job.has_value());
  EXPECT_TRUE(app.restore_mode);
  EXPECT_EQ(app.status, "Restoring the original version... please wait.");
  EXPECT_EQ(app.log, std::vector<std::string>{"Starting restore of the original version..."});
  // Counters, progress texts and the log from the job before are all reset when a restore starts.
  EXPECT_EQ(app.files_total, 0u);
  EXPECT_EQ(app.file_progress_text, "");
  test::run_until_idle(app);
  EXPECT_EQ(app.status, "Game restored to the original version!");
  EXPECT_EQ(app.log.back(), "--- Game restored to the original version! ---");
  EXPECT_EQ(test::read_text(game / "realmlist.wtf"), "set realmlist original\n");
  // The caption under the bar tells of the restore, not of the job before it.
  EXPECT_EQ(app.current_file, "realmlist.wtf");
  // 23 B is the length of the restored realmlist text including its newline, so done equals total.
  EXPECT_EQ(app.overall_progress_text, "23 B of 23 B - 100%");
  EXPECT_EQ(app.overall_fraction, 1.0f);
}

TEST_F(AppStart, RestoreThatCannotBuildItsSourceChangesNothingElse) {
  app.config.source_mode = SourceMode::Remote;
  app.config.remote_base_url = "";
  app.status = "before";
  app.log = {"kept"};
  app.start_restore();
  EXPECT_FALSE(app.job.has_value());
  ASSERT_TRUE(app.error.has_value());
  EXPECT_EQ(*app.error, "Could not initialize the file source: base URL must not be empty");
  EXPECT_EQ(app.status, "before");
  EXPECT_EQ(app.log, std::vector<std::string>{"kept"});
  EXPECT_FALSE(app.restore_mode);
}

TEST_F(AppStart, NoSecondJobStartsWhileOneExists) {
  auto worker = test::give_job(app);
  // The receiver's address identifies the running job. It must be the same object after both start
  // calls.
  const WorkerReceiver* first = &app.job->running.messages;
  app.start_install(kTwoFiles);
  app.start_restore();
  ASSERT_TRUE(app.job.has_value());
  EXPECT_EQ(&app.job->running.messages, first);
  EXPECT_FALSE(app.restore_mode);
  // Start calls that are refused while a job exists write nothing to the log.
  EXPECT_TRUE(app.log.empty());
  worker.send(msg::Finished{});
  app.update();
  // The job given here has no real worker, so nothing ever reaches the game folder.
  EXPECT_FALSE(fs::exists(game / "dlls.txt"));
}

TEST_F(AppStart, WaitingForAJobThatNeverEndsFailsTheTestAtTheDeadline) {
  auto worker = test::give_job(app);
  // The deadline failure is caught by the macro; the test passes only if run_until_idle reports
  // it.
  EXPECT_NONFATAL_FAILURE(test::run_until_idle(app, std::chrono::milliseconds(50)), "the job did not end");
  EXPECT_TRUE(app.job.has_value());
}

// A worker that runs until it is cancelled, then reports so.
RunningJob job_waiting_for_cancel(std::atomic<bool>& saw_cancel) {
  // Polls the shared flag every millisecond. It sends Cancelled only after it has seen the flag
  // set.
  auto [sender, receiver] = make_channel<WorkerMsg>();
  CancelFlag cancel = make_cancel_flag();
  // saw_cancel is captured by reference, so the atomic must outlive the thread.
  std::thread worker([sender = std::move(sender), cancel, &saw_cancel] {
    while (!is_cancelled(cancel)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    saw_cancel = true;
    sender.send(msg::Cancelled{});
  });
  return RunningJob(std::move(receiver), cancel, std::move(worker));
}

TEST_F(AppStart, ClosingTheWindowCancelsTheJobAndTheStatusSaysSo) {
  std::atomic<bool> saw_cancel = false;
  app.job.emplace(job_waiting_for_cancel(saw_cancel));
  app.update();
  ASSERT_TRUE(app.job.has_value());
  app.begin_close();
  // begin_close sets the cancelled status at once, before the worker answers.
  EXPECT_EQ(app.status, "Installation cancelled.");
  test::run_until_idle(app);
  EXPECT_TRUE(saw_cancel);
  EXPECT_EQ(app.log.back(), "--- Installation cancelled by the user. ---");
}

TEST_F(AppStart, NoJobStartsOnceTheWindowIsClosing) {
  // The window is closed while a job runs, or while none does; in the frames it still
  // draws (the last one shows Start enabled again once the cancelled job has ended),
  // neither start function starts a job.
  for (const bool job_running : {true, false}) {
    SCOPED_TRACE(job_running ? "closed during a job" : "closed idle");
    App closing = test::make_app(dir / "glimmerfen.toml");
    closing.lang = "en";
    closing.game_path_edit = game.string();
    // The fixture's config is copied, so the closing App uses the same local source and extras.
    closing.config = app.config;
    std::atomic<bool> saw_cancel = false;
    if (job_running) closing.job.emplace(job_waiting_for_cancel(saw_cancel));
    closing.begin_close();
    test::run_until_idle(closing);
    // The worker sees the cancel only in the round where a job was running.
    EXPECT_EQ(saw_cancel, job_running);
    const std::vector<std::string> log = closing.log;
    const std::string status = closing.status;
    // Neither start call changes the job, error, restore_mode, log or status once closing has
    // begun.
    closing.start_install(kTwoFiles);
    EXPECT_FALSE(closing.job.has_value());
    closing.start_restore();
    EXPECT_FALSE(closing.job.has_value());
    EXPECT_FALSE(closing.error.has_value());
    EXPECT_FALSE(closing.restore_mode);
    EXPECT_EQ(closing.log, log);
    EXPECT_EQ(closing.status, status);
  }
  EXPECT_FALSE(fs::exists(game / "dlls.txt"));
  // Neither round wrote to the game folder, and the client file is unchanged.
  EXPECT_EQ(test::read_text(game / "WoW.exe"), "client");
}

TEST_F(AppStart, DroppingARunningJobCancelsItAndWaitsForTheWorker) {
  std::atomic<bool> saw_cancel = false;
  {
    // Destroying the handle at the end of this block must cancel the worker and wait for it. That
    // is why saw_cancel is already true when the block ends.
    JobHandle handle(job_waiting_for_cancel(saw_cancel));
    EXPECT_FALSE(saw_cancel);
  }
  EXPECT_TRUE(saw_cancel);
}

}  // namespace
}  // namespace gf
