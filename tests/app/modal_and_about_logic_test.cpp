// The buttons of the modal windows and the About tab's source settings, on a
// real settings file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "app/view_state/about_logic.h"
#include "app/view_state/install_logic.h"
#include "app/view_state/modal_logic.h"
#include "support/pe_fixture.h"
#include "view_state_fixture.h"

namespace gf::test {
namespace {

class ModalLogicTest : public ViewStateFixture, public ::testing::Test {};

// A first start shows the disclaimer, and the settings file is only created by the first change. A
// fresh `App::create` on the same context reads the file back the way a second start would.
TEST_F(ModalLogicTest, AcceptWritesTheSettingAndTheNextStartSkipsTheDisclaimer) {
  EXPECT_TRUE(app_.show_disclaimer);
  EXPECT_FALSE(std::filesystem::exists(settings_)) << "nothing is written before the first change";
  app_.disclaimer_checked = true;
  accept_disclaimer(app_);
  EXPECT_FALSE(app_.show_disclaimer);
  EXPECT_TRUE(app_.disclaimer_checked);
  EXPECT_TRUE(saved().disclaimer_accepted);
  // This second App is built from the same settings path, so its hidden disclaimer can only come
  // from what `accept_disclaimer` wrote.
  EXPECT_FALSE(App::create(context()).show_disclaimer);
}

// The settings path sits under a folder that does not exist, so the write fails. The disclaimer
// must still close, with the acceptance kept in memory only.
TEST_F(ModalLogicTest, AcceptWithAFailedWriteStillClosesTheDisclaimer) {
  App app = App::create(AppContext{dir_ / "missing-folder" / "glimmerfen.toml", dir_ / "cache", nullptr});
  accept_disclaimer(app);
  EXPECT_FALSE(app.show_disclaimer);
  EXPECT_TRUE(app.config.disclaimer_accepted);
}

// No discards the whole pending install: the confirmation flag, the busy status and the queued
// files go, and no job is started.
TEST_F(ModalLogicTest, OverwriteNoDropsThePendingInstall) {
  app_.pending_install = PendingInstall{.game_folder = "", .files = mod_file_catalog()};
  app_.show_overwrite_confirm = true;
  app_.status = "busy text";
  answer_overwrite(app_, false);
  EXPECT_FALSE(app_.pending_install);
  EXPECT_FALSE(app_.show_overwrite_confirm);
  EXPECT_TRUE(app_.status.empty());
  EXPECT_FALSE(app_.job);
}

// In Build mode, a 3.3.5a path of a single space is expected to count as not given. The Yes answer
// then ends in the error window rather than a job, and both the confirmation and the pending
// install are cleared.
TEST_F(ModalLogicTest, OverwriteYesWithASourceThatCannotBeBuiltShowsTheError) {
  app_.set_language("en");
  app_.config.source_mode = SourceMode::Build;
  app_.config.client_335_path = " ";
  app_.pending_install = PendingInstall{.game_folder = "", .files = mod_file_catalog()};
  app_.show_overwrite_confirm = true;
  app_.status = "busy text";
  answer_overwrite(app_, true);
  EXPECT_FALSE(app_.show_overwrite_confirm);
  EXPECT_FALSE(app_.pending_install);
  EXPECT_EQ(app_.error, "Provide the Data/ folders of both clients (1.12.1 and 3.3.5a) to build the MPQs.");
  EXPECT_TRUE(app_.status.empty());
  // Dismissing the error clears it, which closes the error window.
  dismiss_error(app_);
  EXPECT_FALSE(app_.error);
}

// No starts nothing. Yes on a patched WoW.exe with WoW.exe.original beside it starts a job in
// restore mode, and that job removes the nampower.dll plug-in.
TEST_F(ModalLogicTest, RestoreAnswersAndTheRestoreRun) {
  answer_restore(app_, false);
  EXPECT_FALSE(app_.job);
  app_.set_language("en");
  app_.config.source_mode = SourceMode::Local;
  app_.config.local_source_dir = source_.string();
  write_file(game_ / "WoW.exe", "patched");
  write_file(game_ / "WoW.exe.original", make_client_pe());
  std::filesystem::create_directories(game_ / "Data");
  write_file(game_ / "nampower.dll", "plug-in");
  app_.game_path_edit = game_.string();
  app_.show_restore_confirm = true;
  answer_restore(app_, true);
  EXPECT_FALSE(app_.show_restore_confirm);
  ASSERT_TRUE(app_.job);
  EXPECT_TRUE(app_.restore_mode);
  run_job_to_end();
  EXPECT_EQ(app_.status, "Game restored to the original version!");
  EXPECT_FALSE(std::filesystem::exists(game_ / "nampower.dll"));
}

// The overwrite confirmation opened by a real Start on a game folder that
// holds a file of the selection: only realmlist.wtf (always installed), from
// the local source, with the patches of WoW.exe off.
class OverwriteConfirmTest : public ModalLogicTest {
 protected:
  // With every selection unticked and both WoW.exe patches off, realmlist.wtf is the only file
  // installed. This keeps file counts at one and makes the file's content show which folder got
  // the install.
  OverwriteConfirmTest() {
    app_.set_language("en");
    app_.config.source_mode = SourceMode::Local;
    app_.config.local_source_dir = source_.string();
    app_.config.vanilla_tweaks.enabled = false;
    app_.config.server_patch.enabled = false;
    for (auto& [name, ticked] : app_.selection) ticked = false;
    // The 1172 folder is the version the install log names ("Starting installation (version
    // 1172)...").
    write_file(source_ / "1172" / "realmlist.wtf", kNewRealmlist);
    write_file(source_ / "original" / "realmlist.wtf", "set realmlist original\n");
  }

  // A usable game folder; with an old realmlist.wtf, Start asks before overwriting it.
  std::filesystem::path game_folder(const std::filesystem::path& folder, bool with_realmlist) {
    // The two bytes "MZ" are enough for a usable game folder here. Only the old realmlist makes
    // Start ask before overwriting.
    write_file(folder / "WoW.exe", "MZ");
    std::filesystem::create_directories(folder / "Data");
    if (with_realmlist) write_file(folder / "realmlist.wtf", kOldRealmlist);
    return folder;
  }

  // Start on `folder`, which opens the confirmation.
  void start_on(const std::filesystem::path& folder) {
    // A failed ASSERT in this void helper returns from the helper only; the calling test goes on
    // with the failure recorded.
    app_.game_path_edit = folder.string();
    start_action(app_);
    ASSERT_TRUE(app_.show_overwrite_confirm);
    ASSERT_FALSE(app_.job);
  }

  // Two different contents, so a folder's realmlist shows whether it received the install.
  static constexpr std::string_view kOldRealmlist = "set realmlist old.example\n";
  static constexpr std::string_view kNewRealmlist = "set realmlist glimmerfen\n";
};

// Gives "(none)" for a folder without realmlist.wtf, so cases can compare a missing file like any
// other content.
std::string realmlist_in(const std::filesystem::path& folder) {
  return std::filesystem::exists(folder / "realmlist.wtf") ? read_text(folder / "realmlist.wtf") : "(none)";
}

// Yes re-reads the path field. Spaces around the same path still install into the checked folder,
// and an empty or unusable field starts nothing. A different usable folder installs directly, or
// asks again if it also holds a file to overwrite.
TEST_F(OverwriteConfirmTest, YesInstallsIntoTheCheckedFolderOrStartsAgainForTheFieldsFolder) {
  enum class Then { InstallsIntoChecked, InstallsIntoOther, AsksAgainForOther, StartsNothing };
  struct Case {
    const char* what;
    std::string field;  // "{checked}" and "{other}" stand for the two folders
    bool other_holds_realmlist;
    Then then;
  };
  const Case cases[] = {
      {"field unchanged", "{checked}", false, Then::InstallsIntoChecked},
      {"only spaces added around it", "  {checked}\t", false, Then::InstallsIntoChecked},
      {"field emptied", "", false, Then::StartsNothing},
      {"a folder without WoW.exe", "{other}/Data", false, Then::StartsNothing},
      {"another game folder without the files", "{other}", false, Then::InstallsIntoOther},
      {"another game folder with a file to overwrite", "{other}", true, Then::AsksAgainForOther},
  };
  // An empty field is the process's working folder to the file system.
  const std::filesystem::path working = dir_ / "working";
  // The process's working folder becomes an empty folder of its own. An empty field that resolved
  // to it would leave files there, which the check after the loop catches; the old folder is put
  // back before that check.
  std::filesystem::create_directories(working);
  const std::filesystem::path previous_working = std::filesystem::current_path();
  std::filesystem::current_path(working);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets fresh folders (case0, case1, …), so an install from one case cannot show up
    // in another.
    const std::filesystem::path case_dir = dir_ / ("case" + std::to_string(n++));
    const std::filesystem::path checked = game_folder(case_dir / "checked", true);
    const std::filesystem::path other = game_folder(case_dir / "other", c.other_holds_realmlist);
    start_on(checked);
    std::string field = c.field;
    // Only the first occurrence of each mark is replaced. For example, "{other}/Data" becomes the
    // case's other folder with "/Data" appended, a folder without WoW.exe.
    for (const auto& [mark, folder] : {std::pair{"{checked}", checked}, std::pair{"{other}", other}}) {
      if (const auto at = field.find(mark); at != std::string::npos) field.replace(at, std::string(mark).size(), folder.string());
    }
    app_.game_path_edit = field;

    answer_overwrite(app_, true);
    switch (c.then) {
      case Then::InstallsIntoChecked:
      case Then::InstallsIntoOther:
        ASSERT_TRUE(app_.job);
        EXPECT_FALSE(app_.show_overwrite_confirm);
        run_job_to_end();
        EXPECT_EQ(app_.status, "Installation completed successfully!");
        // When the install went to the other folder, the checked folder keeps its old realmlist.
        EXPECT_EQ(realmlist_in(checked), c.then == Then::InstallsIntoChecked ? kNewRealmlist : kOldRealmlist);
        EXPECT_EQ(realmlist_in(other), c.then == Then::InstallsIntoOther ? kNewRealmlist : "(none)");
        break;
      case Then::AsksAgainForOther:
        EXPECT_FALSE(app_.job);
        EXPECT_TRUE(app_.show_overwrite_confirm);
        // The second confirmation was opened for the other folder, so its Yes installs there and
        // the first checked folder stays untouched.
        answer_overwrite(app_, true);
        ASSERT_TRUE(app_.job) << "Yes on the second confirmation installs into the folder it checked";
        run_job_to_end();
        EXPECT_EQ(realmlist_in(checked), kOldRealmlist);
        EXPECT_EQ(realmlist_in(other), kNewRealmlist);
        break;
      case Then::StartsNothing:
        EXPECT_FALSE(app_.job);
        EXPECT_FALSE(app_.show_overwrite_confirm);
        // No status line: the reason Start cannot run is left to the Install tab.
        EXPECT_EQ(app_.status, "") << "the Install tab shows why Start cannot run";
        EXPECT_EQ(realmlist_in(checked), kOldRealmlist);
        break;
    }
    // Ends any job still running, so no case starts while one is active.
    run_job_to_end();
  }
  std::filesystem::current_path(previous_working);
  EXPECT_TRUE(std::filesystem::is_empty(working)) << "written into the working folder";
}

// A restore that runs to its end between Start and Yes leaves the confirmation open. Yes must then
// reset the page for an install: restore mode off, a one-line log, and a counter of 0 of the 1
// selected file.
TEST_F(OverwriteConfirmTest, YesAfterARestoreRanMeanwhileReportsAnInstall) {
  const std::filesystem::path game = game_folder(game_, true);
  start_on(game);
  restore_action(app_);
  answer_restore(app_, true);
  ASSERT_TRUE(app_.job);
  run_job_to_end();
  ASSERT_EQ(app_.status, "Game restored to the original version!");
  ASSERT_TRUE(app_.show_overwrite_confirm);

  answer_overwrite(app_, true);
  ASSERT_TRUE(app_.job);
  EXPECT_FALSE(app_.restore_mode);
  EXPECT_EQ(app_.status, "Applying research modifications to your installation... please wait.");
  EXPECT_EQ(app_.log, std::vector<std::string>{"Starting installation (version 1172)..."});
  EXPECT_EQ(file_counter_text(app_), "0/1");
  run_job_to_end();
  EXPECT_EQ(app_.status, "Installation completed successfully!");
  EXPECT_EQ(app_.log.back(), "--- Installation complete! ---");
  EXPECT_NE(std::ranges::find(app_.log, "Applied: realmlist.wtf"), app_.log.end()) << testing::PrintToString(app_.log);
  EXPECT_EQ(file_counter_text(app_), "1/1");
  EXPECT_EQ(realmlist_in(game), kNewRealmlist);
}

// The running job is built by hand, with a default std::thread that has no worker, and is driven
// through the channel's sender. Yes must keep that same job, recognised by its receiver's address,
// and leave its mode, status, log and count untouched.
TEST_F(OverwriteConfirmTest, YesWhileAJobRunsLeavesThatJobAndItsPageAlone) {
  start_on(game_folder(game_, true));
  auto [worker, receiver] = make_channel<WorkerMsg>();
  app_.job.emplace(RunningJob(std::move(receiver), make_cancel_flag(), std::thread()));
  const WorkerReceiver* running = &app_.job->running.messages;
  app_.restore_mode = true;
  app_.status = "Restoring the original version... please wait.";
  app_.log = {"Starting restore of the original version..."};
  app_.files_total = 0;
  answer_overwrite(app_, true);
  ASSERT_TRUE(app_.job);
  EXPECT_EQ(&app_.job->running.messages, running);
  EXPECT_FALSE(app_.show_overwrite_confirm);
  EXPECT_TRUE(app_.restore_mode);
  EXPECT_EQ(app_.status, "Restoring the original version... please wait.");
  EXPECT_EQ(app_.log, std::vector<std::string>{"Starting restore of the original version..."});
  EXPECT_EQ(app_.files_total, 0u);
  // Finished followed by one update ends the job. The unchanged realmlist shows that the pending
  // install was dropped rather than queued behind the job.
  worker.send(msg::Finished{});
  app_.update();
  EXPECT_EQ(realmlist_in(game_), kOldRealmlist);
}

// After `begin_close`, neither Yes, for overwrite or restore, may start a job; the pending install
// is dropped as well.
TEST_F(OverwriteConfirmTest, YesOnceTheWindowIsClosingStartsNothing) {
  start_on(game_folder(game_, true));
  app_.begin_close();
  answer_overwrite(app_, true);
  EXPECT_FALSE(app_.job);
  EXPECT_FALSE(app_.show_overwrite_confirm);
  EXPECT_FALSE(app_.pending_install);
  EXPECT_EQ(realmlist_in(game_), kOldRealmlist);
  answer_restore(app_, true);
  EXPECT_FALSE(app_.job);
  EXPECT_FALSE(app_.restore_mode);
}

// The list shows Build first. Choosing a mode writes the settings even when that mode is already
// selected.
TEST_F(ModalLogicTest, SourceModesListBuildFirstAndEveryClickWrites) {
  ASSERT_EQ(kSourceModeListOrder.size(), 3u);
  EXPECT_EQ(kSourceModeListOrder[0], SourceMode::Build);
  EXPECT_EQ(kSourceModeListOrder[1], SourceMode::Local);
  EXPECT_EQ(kSourceModeListOrder[2], SourceMode::Remote);
  EXPECT_EQ(source_mode_key(SourceMode::Local), "ui.source.local");
  EXPECT_EQ(source_mode_key(SourceMode::Remote), "ui.source.remote");
  EXPECT_EQ(source_mode_key(SourceMode::Build), "ui.source.build");
  choose_source_mode(app_, app_.config.source_mode);  // already chosen: written all the same
  EXPECT_TRUE(std::filesystem::exists(settings_));
  choose_source_mode(app_, SourceMode::Remote);
  EXPECT_EQ(saved().source_mode, SourceMode::Remote);
}

// The label follows the current language, and the code after the bar is the language code as set.
TEST_F(ModalLogicTest, LanguageComboTextNamesTheCurrentCode) {
  app_.set_language("en");
  EXPECT_EQ(language_combo_text(app_), "Language | en");
  app_.set_language("pt-BR");
  EXPECT_EQ(language_combo_text(app_), "Idioma | pt-BR");
}

}  // namespace
}  // namespace gf::test
