// The buttons of the modal windows and the About tab's source settings, on a
// real settings file.
#include <gtest/gtest.h>

#include "app/view_state/about_logic.h"
#include "app/view_state/modal_logic.h"
#include "support/pe_fixture.h"
#include "view_state_fixture.h"

namespace gf::test {
namespace {

class ModalLogicTest : public ViewStateFixture, public ::testing::Test {};

TEST_F(ModalLogicTest, AcceptWritesTheSettingAndTheNextStartSkipsTheDisclaimer) {
  EXPECT_TRUE(app_.show_disclaimer);
  EXPECT_FALSE(std::filesystem::exists(settings_)) << "nothing is written before the first change";
  app_.disclaimer_checked = true;
  accept_disclaimer(app_);
  EXPECT_FALSE(app_.show_disclaimer);
  EXPECT_TRUE(app_.disclaimer_checked);
  EXPECT_TRUE(saved().disclaimer_accepted);
  EXPECT_FALSE(App::create(context()).show_disclaimer);
}

TEST_F(ModalLogicTest, AcceptWithAFailedWriteStillClosesTheDisclaimer) {
  App app = App::create(AppContext{dir_ / "missing-folder" / "glimmerfen.toml", dir_ / "cache", nullptr});
  accept_disclaimer(app);
  EXPECT_FALSE(app.show_disclaimer);
  EXPECT_TRUE(app.config.disclaimer_accepted);
}

TEST_F(ModalLogicTest, OverwriteNoDropsThePendingInstall) {
  app_.pending_install = mod_file_catalog();
  app_.show_overwrite_confirm = true;
  app_.status = "busy text";
  answer_overwrite(app_, false);
  EXPECT_FALSE(app_.pending_install);
  EXPECT_FALSE(app_.show_overwrite_confirm);
  EXPECT_TRUE(app_.status.empty());
  EXPECT_FALSE(app_.job);
}

TEST_F(ModalLogicTest, OverwriteYesWithASourceThatCannotBeBuiltShowsTheError) {
  app_.set_language("en");
  app_.config.source_mode = SourceMode::Build;
  app_.config.client_335_path = " ";
  app_.pending_install = mod_file_catalog();
  app_.show_overwrite_confirm = true;
  app_.status = "busy text";
  answer_overwrite(app_, true);
  EXPECT_FALSE(app_.show_overwrite_confirm);
  EXPECT_FALSE(app_.pending_install);
  EXPECT_EQ(app_.error, "Provide the Data/ folders of both clients (1.12.1 and 3.3.5a) to build the MPQs.");
  EXPECT_TRUE(app_.status.empty());
  dismiss_error(app_);
  EXPECT_FALSE(app_.error);
}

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

TEST_F(ModalLogicTest, LanguageComboTextNamesTheCurrentCode) {
  app_.set_language("en");
  EXPECT_EQ(language_combo_text(app_), "Language | en");
  app_.set_language("pt-BR");
  EXPECT_EQ(language_combo_text(app_), "Idioma | pt-BR");
}

}  // namespace
}  // namespace gf::test
