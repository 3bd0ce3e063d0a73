#pragma once
// An App as the window creates it, on a settings file in a temporary folder,
// with a game folder and a local source folder beside it.
#include "app/app.h"
#include "app_test_support.h"
#include "config/config.h"
#include "support/temp_dir.h"

namespace gf::test {

class ViewStateFixture {
 protected:
  AppContext context() const { return AppContext{settings_, dir_ / "cache", nullptr}; }

  // The settings file as the next start would read it.
  Config saved() const { return load_config_from(settings_); }

  // A usable 1.12.1 folder: WoW.exe and Data/.
  std::filesystem::path make_game_folder() {
    write_file(game_ / "WoW.exe", "MZ");
    std::filesystem::create_directories(game_ / "Data");
    return game_;
  }

  // Runs frames until the running job has ended; a job still running at the
  // deadline fails the test.
  void run_job_to_end() { run_until_idle(app_); }

  TempDir dir_;
  std::filesystem::path settings_ = dir_ / "glimmerfen.toml";
  std::filesystem::path game_ = dir_ / "game";
  std::filesystem::path source_ = dir_ / "source";
  App app_ = App::create(context());
};

}  // namespace gf::test
