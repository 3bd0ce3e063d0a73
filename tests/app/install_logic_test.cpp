// The Install tab's derived texts, rows and actions, on a real settings file,
// real game and source folders and, for Start, a real install job.
#include "app/view_state/install_logic.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/http_server.h"
#include "view_state_fixture.h"

namespace gf::test {
namespace {

// app_, source_ and game_ come from ViewStateFixture. Each test starts in English with a local
// source at source_.
class InstallLogicTest : public ViewStateFixture, public ::testing::Test {
 protected:
  InstallLogicTest() {
    app_.set_language("en");
    app_.config.source_mode = SourceMode::Local;
    app_.config.local_source_dir = source_.string();
  }

  // Only these files ticked (plus the always-installed one).
  void tick_only(std::initializer_list<std::string_view> names) {
    // Every existing selection entry is overwritten, so files not named become unticked rather
    // than keeping their old state.
    for (auto& [name, ticked] : app_.selection) ticked = std::ranges::find(names, name) != names.end();
  }

  // The flags and the status line as a frame works them out: from that frame's folder check.
  InstallFlags flags() const { return install_flags(app_, game_folder_status(app_)); }
  ColouredText status_line() const { return status_line_text(app_, game_folder_status(app_)); }

  const FileRow& row(const std::vector<FileRow>& rows, std::string_view name) {
    // The find result is dereferenced unchecked, so `name` must be one of the rows.
    return *std::ranges::find_if(rows, [&](const FileRow& r) { return r.file.name == name; });
  }
};

TEST_F(InstallLogicTest, StatusLineColourRuleAndDerivedTexts) {
  // A job's end as the worker reports it, in both languages: only a failure is red.
  struct JobEnd {
    std::string lang;
    WorkerMsg message;
    Rgb colour;
  };
  const JobEnd ends[] = {
      {"en", msg::Failed{"WoW.exe", "disk full"}, kErrorRed},
      {"pt-BR", msg::Failed{std::nullopt, "disco cheio"}, kErrorRed},
      {"en", msg::Finished{}, kStatusBlue},
      {"pt-BR", msg::Finished{}, kStatusBlue},
      {"en", msg::Cancelled{}, kStatusBlue},
      {"pt-BR", msg::Cancelled{}, kStatusBlue},
  };
  for (const JobEnd& end : ends) {
    app_.set_language(end.lang);
    // Each case runs its own job: the worker's end message is applied by update(), and reset()
    // clears the job for the next case.
    WorkerSender worker = give_job(app_);
    worker.send(end.message);
    app_.update();
    const ColouredText line = status_line();
    EXPECT_EQ(line.text, app_.status);
    EXPECT_EQ(line.colour, end.colour) << end.lang << ": " << line.text;
    app_.job.reset();
  }
  // Texts of other origins that merely look alike stay blue.
  app_.set_language("en");
  for (const std::string status : {"Errata", "error: lower case"}) {
    app_.status = status;
    EXPECT_EQ(status_line().colour, kStatusBlue) << status;
  }
  // The colour says what the status tells of, whatever its text begins with.
  app_.set_status("Error: none of the files needed a change", StatusKind::Normal);
  EXPECT_EQ(status_line().colour, kStatusBlue);
  app_.set_status("Falha: disco cheio", StatusKind::Error);
  EXPECT_EQ(status_line().colour, kErrorRed);
  app_.set_status(app_.tr("status.finished"));
  EXPECT_EQ(status_line().colour, kStatusBlue) << "a new status sets its own kind";
  app_.status.clear();
  app_.game_path_edit = "";
  // With no status, the line falls back to the folder check's message; an empty path is not an
  // existing folder.
  EXPECT_EQ(status_line().text, "The given path is not an existing folder.");
  EXPECT_EQ(status_line().colour, kStatusBlue);
  // A Data folder without WoW.exe gives the missing-WoW message, after the tab and spaces around
  // the path are trimmed.
  write_file(game_ / "Data" / "x", "");
  app_.game_path_edit = "  " + game_.string() + "\t";
  EXPECT_EQ(status_line().text, "WoW.exe not found. Select the root folder of the 1.12.1 client.");
  make_game_folder();
  EXPECT_EQ(status_line().text, "Ready.");
  EXPECT_TRUE(flags().folder_valid) << "the checks use the trimmed path";
}

TEST_F(InstallLogicTest, FolderMessagesByCheckResult) {
  EXPECT_EQ(folder_message_key(GameFolderStatus::NotAFolder), "valid.not_dir");
  EXPECT_EQ(folder_message_key(GameFolderStatus::MissingWowExe), "valid.missing_wow");
  EXPECT_EQ(folder_message_key(GameFolderStatus::MissingData), "valid.missing_data");
  EXPECT_EQ(folder_message_key(GameFolderStatus::Valid), std::nullopt);
}

TEST_F(InstallLogicTest, ProgressBarCaptionAndCounter) {
  struct Case {
    float overall, file;
    std::string overall_text, file_text, current;
    float bar;
    std::string caption;
  };
  // The cases fix the rules. The bar takes the overall fraction when above zero, else the file
  // fraction, limited to 0..1 (3 gives 1, -1 gives 0). The caption joins the overall text and the
  // current file with "  |  ", else uses the file text, else the file name.
  const Case cases[] = {
      {0.25f, 0.9f, "1.0 MB of 4.0 MB - 25%", "x", "patch-3.mpq", 0.25f, "1.0 MB of 4.0 MB - 25%  |  patch-3.mpq"},
      {0, 0.5f, "", "nampower.dll: 1 KB of 2 KB", "nampower.dll", 0.5f, "nampower.dll: 1 KB of 2 KB"},
      {0, -1, "", "", "dxvk.conf", 0, "dxvk.conf"},
      {3, 0, "", "", "", 1, ""},
  };
  for (const Case& c : cases) {
    app_.overall_fraction = c.overall;
    app_.file_fraction = c.file;
    app_.overall_progress_text = c.overall_text;
    app_.file_progress_text = c.file_text;
    app_.current_file = c.current;
    EXPECT_FLOAT_EQ(progress_bar_fraction(app_), c.bar);
    EXPECT_EQ(progress_caption(app_), c.caption);
  }
  app_.files_total = 0;
  // With no files counted there is no counter at all, rather than "0/0".
  EXPECT_EQ(file_counter_text(app_), std::nullopt);
  app_.files_total = 15;
  app_.files_done = 3;
  EXPECT_EQ(file_counter_text(app_), "3/15");
}

TEST_F(InstallLogicTest, FileRowsMarkersSizesAndDescriptions) {
  write_file(source_ / "nampower.dll", std::string(1536, 'n'));
  write_file(source_ / "1172" / "Data" / "patch-3.mpq", std::string(10, 'p'));
  app_.selection["nampower.dll"] = false;
  std::vector<FileRow> rows = file_rows(app_);
  // One row per file of the selection, ticked or not: the same 15 that select_all_files later
  // saves.
  ASSERT_EQ(rows.size(), 15u);
  const FileRow& realmlist = row(rows, "realmlist.wtf");
  // A mark follows the name after two spaces, in brackets; files without a mark get the bare name.
  EXPECT_EQ(realmlist.label, "realmlist.wtf  (\u2693)");
  EXPECT_TRUE(realmlist.locked);
  EXPECT_TRUE(realmlist.ticked);
  EXPECT_EQ(realmlist.description, "Server list (realmlist.wtf) \u2014 always applied");
  EXPECT_EQ(row(rows, "VanillaHelpers.dll").label, "VanillaHelpers.dll  (\u2691)");
  EXPECT_FALSE(row(rows, "VanillaHelpers.dll").locked);
  EXPECT_EQ(row(rows, "nampower.dll").label, "nampower.dll");
  EXPECT_FALSE(row(rows, "nampower.dll").ticked);
  EXPECT_EQ(row(rows, "nampower.dll").size_text, format_size(1536));
  // The destination follows the source layout: a file at the source root goes to the game folder,
  // one under 1172/Data to Data/.
  EXPECT_EQ(row(rows, "nampower.dll").dest_note, "-> game folder");
  EXPECT_EQ(row(rows, "patch-3.mpq").size_text, format_size(10));
  EXPECT_EQ(row(rows, "patch-3.mpq").dest_note, "-> Data/ folder");
  EXPECT_EQ(row(rows, "d3d11.dll").size_text, "\u2014") << "missing in the source";
  // No description is left as an untranslated "desc." key.
  for (const FileRow& r : rows) EXPECT_FALSE(r.description.starts_with("desc.")) << r.file.name;

  // Sizes are read only from a local source; remote and build modes show a dash.
  for (const SourceMode mode : {SourceMode::Remote, SourceMode::Build}) {
    app_.config.source_mode = mode;
    EXPECT_EQ(row(file_rows(app_), "nampower.dll").size_text, "\u2014");
  }
}

TEST_F(InstallLogicTest, FolderCheckAndFileRowsFollowTheDiskWhileAJobRuns) {
  // Frames of a running job, with the path and the source as they were: what
  // the job or the user puts on disk shows in the next frame.
  app_.game_path_edit = game_.string();
  const WorkerSender worker = give_job(app_);
  // Not yet a game folder; the check is redone each frame, not fixed when the job starts.
  EXPECT_FALSE(flags().folder_valid);
  EXPECT_EQ(row(file_rows(app_), "nampower.dll").size_text, "\u2014");
  make_game_folder();
  write_file(source_ / "nampower.dll", std::string(2048, 'n'));
  app_.update();
  ASSERT_TRUE(app_.job);
  EXPECT_TRUE(flags().folder_valid);
  EXPECT_EQ(row(file_rows(app_), "nampower.dll").size_text, format_size(2048));
}

TEST_F(InstallLogicTest, SelectionButtonsAndVersionItemSaveTheSelection) {
  // The saved list still holds realmlist.wtf after everything is cleared.
  clear_file_selection(app_);
  EXPECT_EQ(saved().selected_files, std::vector<std::string>{"realmlist.wtf"});
  EXPECT_FALSE(app_.selection.at("VanillaHelpers.dll")) << "clear unticks required files too";
  select_all_files(app_);
  EXPECT_EQ(saved().selected_files.size(), 15u);

  // A settings file from an older version: the item stores "1172" and seeds
  // the names that have no entry yet.
  app_.config.version = "1171";
  app_.config.selected_files = {"dxvk.conf"};
  app_.selection.erase("dxvk.conf");
  app_.selection.erase("d3d11.dll");
  app_.selection["nampower.dll"] = false;
  // 1171 becomes 1172. dxvk.conf, named in the old saved list, is seeded ticked; d3d11.dll, not
  // named, is seeded unticked; nampower.dll keeps its false.
  choose_version_item(app_);
  EXPECT_EQ(app_.version, "1172");
  EXPECT_EQ(saved().version, "1172");
  EXPECT_TRUE(app_.selection.at("dxvk.conf"));
  EXPECT_FALSE(app_.selection.at("d3d11.dll"));
  EXPECT_FALSE(app_.selection.at("nampower.dll")) << "entries already present keep their value";

  // A single tick change saves the selection at once.
  set_file_ticked(app_, "nampower.dll", true);
  const auto files = saved().selected_files;
  EXPECT_NE(std::ranges::find(files, "nampower.dll"), files.end());
}

TEST_F(InstallLogicTest, GameFolderTextAndPickerWrites) {
  app_.game_path_edit = "  /games/wow ";
  game_path_edited(app_);
  EXPECT_EQ(saved().game_path, "  /games/wow ") << "stored as typed";

  // The invalid UTF-8 byte 0xFF is shown and stored as U+FFFD.
  game_folder_picked(app_, std::filesystem::path("/games/Jogo\xff"));
  EXPECT_EQ(app_.game_path_edit, "/games/Jogo\uFFFD");
  EXPECT_EQ(saved().game_path, "/games/Jogo\uFFFD");
  client_folder_picked(app_, "/clients/wotlk");
  EXPECT_EQ(saved().client_335_path, "/clients/wotlk");

  make_game_folder();
  // The initial folder is the trimmed path, and only when it names an existing folder; a missing
  // or blank path gives none.
  EXPECT_EQ(picker_initial_folder("  " + game_.string() + " "), game_);
  EXPECT_EQ(picker_initial_folder((dir_ / "nowhere").string()), std::nullopt);
  EXPECT_EQ(picker_initial_folder("   "), std::nullopt);
}

TEST_F(InstallLogicTest, BuildModeChecksOfStart) {
  make_game_folder();
  app_.game_path_edit = game_.string();
  app_.config.source_mode = SourceMode::Build;
  app_.status = "previous";
  struct Case {
    std::string client;  // relative to the temporary folder; "" stays blank
    std::optional<std::string> error;
  };
  // common.mpq in lower case and a folder named common.MPQ don't count. common.MPQ counts either
  // in the client's Data or directly in the folder given.
  write_file(dir_ / "lower" / "Data" / "common.mpq", "x");
  write_file(dir_ / "wotlk" / "Data" / "common.MPQ", "x");
  write_file(dir_ / "dataonly" / "common.MPQ", "x");
  std::filesystem::create_directories(dir_ / "folder-named" / "Data" / "common.MPQ");
  const Case cases[] = {
      {"", "Provide the Data/ folders of both clients (1.12.1 and 3.3.5a) to build the MPQs."},
      {"missing", "The 3.3.5a client folder was not found."},
      {"lower", "The 3.3.5a client does not contain common.MPQ. Check the Data/ folder of the 3.3.5a client."},
      {"folder-named",
       "The 3.3.5a client does not contain common.MPQ. Check the Data/ folder of the 3.3.5a client."},
      {"wotlk", std::nullopt},
      {"dataonly", std::nullopt},
  };
  // An existing destination parks the install, so a passing check starts no build.
  write_file(game_ / "realmlist.wtf", "set realmlist old\n");
  for (const Case& c : cases) {
    app_.error.reset();
    // A client path of spaces only counts as blank: the source is not ready and the "provide both"
    // error follows.
    app_.config.client_335_path = c.client.empty() ? "  " : (dir_ / c.client).string();
    EXPECT_EQ(flags().source_ready, !c.client.empty());
    start_action(app_);
    EXPECT_EQ(app_.error, c.error) << c.client;
    // Each passing check goes on to the overwrite confirmation, because realmlist.wtf already
    // exists in the game folder.
    EXPECT_EQ(app_.show_overwrite_confirm, !c.error) << c.client;
    if (c.error) {
      EXPECT_EQ(app_.status, "previous") << "a failed check leaves the page alone";
    }
    EXPECT_FALSE(app_.job);
    app_.show_overwrite_confirm = false;
  }
}

TEST_F(InstallLogicTest, StartWithExistingFileParksTheWholeSelection) {
  make_game_folder();
  app_.game_path_edit = game_.string() + " ";
  write_file(game_ / "realmlist.wtf", "set realmlist old\n");
  app_.log = {"old line"};
  app_.overall_fraction = 0.7f;
  tick_only({"nampower.dll"});
  start_action(app_);
  EXPECT_FALSE(app_.job);
  EXPECT_TRUE(app_.show_overwrite_confirm);
  ASSERT_TRUE(app_.pending_install);
  // Two files: the ticked nampower.dll plus the always-installed realmlist.wtf.
  EXPECT_EQ(app_.pending_install->files.size(), 2u);
  EXPECT_EQ(app_.pending_install->game_folder, game_.string()) << "parked trimmed, as the checks used it";
  // Even when parked, the page is set up as for a started job: new status, cleared log, counter
  // and reset progress.
  EXPECT_EQ(app_.status, "Applying research modifications to your installation... please wait.");
  EXPECT_TRUE(app_.log.empty());
  EXPECT_EQ(app_.files_total, 2u);
  EXPECT_EQ(app_.overall_fraction, 0);
}

TEST_F(InstallLogicTest, StartWithoutExistingFilesRunsTheInstall) {
  make_game_folder();
  app_.game_path_edit = game_.string();
  app_.config.vanilla_tweaks.enabled = false;
  app_.config.server_patch.enabled = false;
  write_file(source_ / "nampower.dll", "nampower");
  write_file(source_ / "1172" / "realmlist.wtf", "set realmlist glimmerfen\n");
  tick_only({"nampower.dll"});
  // Starting an install leaves restore mode.
  app_.restore_mode = true;
  start_action(app_);
  ASSERT_TRUE(app_.job);
  EXPECT_FALSE(app_.restore_mode);
  EXPECT_EQ(flags().busy, true);
  run_job_to_end();
  EXPECT_EQ(app_.status, "Installation completed successfully!");
  EXPECT_EQ(read_text(game_ / "nampower.dll"), "nampower");
  EXPECT_EQ(read_text(game_ / "realmlist.wtf"), "set realmlist glimmerfen\n");
  // 2/2 counts nampower.dll and realmlist.wtf.
  EXPECT_EQ(file_counter_text(app_), "2/2");
}

TEST_F(InstallLogicTest, OnceTheWindowIsClosingStartAndRestoreAreOffAndStartChangesNothing) {
  make_game_folder();
  app_.game_path_edit = game_.string();
  write_file(source_ / "nampower.dll", "nampower");
  write_file(source_ / "1172" / "realmlist.wtf", "set realmlist glimmerfen\n");
  tick_only({"nampower.dll"});
  app_.config.vanilla_tweaks.enabled = false;
  app_.config.server_patch.enabled = false;
  ASSERT_TRUE(flags().job_may_start);
  // After begin_close, start_action must leave the status, the log and the game folder as they
  // were.
  app_.begin_close();
  EXPECT_FALSE(flags().job_may_start);
  EXPECT_FALSE(flags().busy) << "no job to cancel";
  app_.set_status(app_.tr("status.cancelled"));
  app_.log = {"--- Installation cancelled by the user. ---"};
  start_action(app_);
  EXPECT_FALSE(app_.job);
  EXPECT_FALSE(app_.show_overwrite_confirm);
  EXPECT_EQ(app_.status, "Installation cancelled.");
  EXPECT_EQ(app_.log, std::vector<std::string>{"--- Installation cancelled by the user. ---"});
  EXPECT_EQ(app_.files_total, 0u);
  EXPECT_FALSE(std::filesystem::exists(game_ / "nampower.dll"));
}

TEST_F(InstallLogicTest, CancelSetsTheRunningJobsFlagAndRestoreOpensItsConfirmation) {
  // The web server holds the file to 4 KiB/s, above the client's floor, and
  // it would take longer than any test may run: only the cancel ends the install.
  write_file(source_ / "1172" / "realmlist.wtf", std::string(8 * 1024 * 1024, 'r'));
  HttpServer server(source_);
  make_game_folder();
  app_.game_path_edit = game_.string();
  app_.config.source_mode = SourceMode::Remote;
  app_.config.remote_base_url = server.url("gate/never");
  app_.config.vanilla_tweaks.enabled = false;
  app_.config.server_patch.enabled = false;
  // Only the always-installed realmlist.wtf is left, which is the throttled download.
  tick_only({});
  start_action(app_);
  ASSERT_TRUE(app_.job);
  // A copy of the job's cancel flag, taken before cancel_action and read through it afterwards.
  const CancelFlag flag = app_.job->running.cancel;
  cancel_action(app_);
  EXPECT_TRUE(flag->load());
  run_job_to_end();
  EXPECT_FALSE(app_.job);
  EXPECT_EQ(app_.status, "Installation cancelled.");
  EXPECT_EQ(app_.log.back(), "--- Installation cancelled by the user. ---");
  // After the cancel, neither the file nor its .part download is left in the game folder.
  EXPECT_FALSE(std::filesystem::exists(game_ / "realmlist.wtf"));
  EXPECT_FALSE(std::filesystem::exists(game_ / "realmlist.wtf.part"));

  restore_action(app_);
  EXPECT_TRUE(app_.show_restore_confirm);
  EXPECT_FALSE(app_.job) << "the restore starts only from its confirmation";
}

}  // namespace
}  // namespace gf::test
