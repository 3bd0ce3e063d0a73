// The state when the window opens, the selection and the settings writes.
#include <gtest/gtest.h>

#include <set>

#include "app_test_support.h"

namespace gf {
namespace {

namespace fs = std::filesystem;

// Names whose entry is true. Names with a false entry and names missing from the map both count as
// unticked.
std::set<std::string> ticked(const App& app) {
  std::set<std::string> names;
  for (const auto& [name, on] : app.selection) {
    if (on) names.insert(name);
  }
  return names;
}

// Every name in the catalog, used as the expected tick set when everything is ticked.
std::set<std::string> catalog_names() {
  std::set<std::string> names;
  for (const ModFile& file : mod_file_catalog()) names.emplace(file.name);
  return names;
}

ModFile catalog_entry(std::string_view name) {
  for (const ModFile& file : mod_file_catalog()) {
    if (file.name == name) return file;
  }
  // An unknown name fails the test but still returns an empty ModFile, so the caller's expectation
  // runs rather than crashing.
  ADD_FAILURE() << name;
  return {};
}

// No settings file means defaults are kept in memory only. The final check proves that creating
// the App writes nothing to the folder.
TEST(AppCreate, WithoutSettingsFileEverythingIsDefaultAndNothingIsWritten) {
  test::TempDir dir;
  const App app = test::make_app(dir / "glimmerfen.toml");
  EXPECT_EQ(app.config, Config::defaults());
  EXPECT_EQ(app.config.source_mode, SourceMode::Build);
  EXPECT_EQ(app.lang, "pt-BR");
  EXPECT_EQ(app.version, "1172");
  EXPECT_EQ(app.selection.size(), 15u);
  // With no saved list, every catalog file is ticked.
  EXPECT_EQ(ticked(app), catalog_names());
  EXPECT_TRUE(app.show_disclaimer);
  EXPECT_FALSE(app.disclaimer_checked);
  EXPECT_FALSE(app.job.has_value());
  EXPECT_EQ(app.tab, Tab::Install);
  EXPECT_EQ(app.game_path_edit, "");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(AppCreate, SavedSettingsChooseLanguageVersionFolderAndSelection) {
  struct Case {
    std::string settings;
    std::string lang;
    std::set<std::string> ticked;
  };
  // Each settings text gets a game path and an accepted disclaimer appended, so those two are
  // checked in every case.
  const Case cases[] = {
      // An unknown language gives English; the saved code stays.
      {"language = \"fr\"\nversion = \"1171\"\n", "en", catalog_names()},
      {"language = \"pt-br\"\n", "en", catalog_names()},
      {"language = \"en\"\nselected_files = [\"nampower.dll\"]\n", "en",
       {"nampower.dll", "VanillaHelpers.dll", "realmlist.wtf"}},
      // An unticked required file comes back; names are compared exactly.
      {"selected_files = [\"realmlist.wtf\", \"D3D11.dll\", \"sound.MPQ\"]\n", "pt-BR",
       {"realmlist.wtf", "VanillaHelpers.dll", "sound.MPQ"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    test::TempDir dir;
    // The spaces around the saved path are kept as they are. Trimming is left to the start of a
    // job.
    test::write_file(dir / "glimmerfen.toml", c.settings + "game_path = \" /games/wow \"\ndisclaimer_accepted = true\n");
    const App app = test::make_app(dir / "glimmerfen.toml");
    EXPECT_EQ(app.lang, c.lang);
    // A saved "1171" still leaves the working version at "1172".
    EXPECT_EQ(app.version, "1172");
    EXPECT_EQ(ticked(app), c.ticked);
    EXPECT_EQ(app.selection.size(), 15u);
    EXPECT_EQ(app.game_path_edit, " /games/wow ");
    EXPECT_FALSE(app.show_disclaimer);
  }
  // Loading must not rewrite the file. The unknown language and the other version stay both in
  // config and on disk, byte for byte.
  test::TempDir dir;
  test::write_file(dir / "glimmerfen.toml", "language = \"fr\"\nversion = \"1171\"\n");
  const App app = test::make_app(dir / "glimmerfen.toml");
  EXPECT_EQ(app.config.language, "fr");
  EXPECT_EQ(app.config.version, "1171");
  EXPECT_EQ(test::read_text(dir / "glimmerfen.toml"), "language = \"fr\"\nversion = \"1171\"\n");
}

TEST(AppCreate, BothPicturesAreUploadedUnderTheirTextureNames) {
  test::TempDir dir;
  std::vector<std::string> uploads;
  const App app = App::create(AppContext{
      .settings_file = dir / "glimmerfen.toml",
      .free_files_cache = dir / "cache",
      .upload_texture = [&](std::string_view name, const Image& image) -> std::optional<Texture> {
        uploads.push_back(std::string(name) + " " + std::to_string(image.width) + "x" + std::to_string(image.height));
        // The handle is the upload count, so the first picture gets 1 and the second gets 2. This
        // pins the order: background first, then logo.
        return Texture{uploads.size(), static_cast<float>(image.width), static_cast<float>(image.height)};
      },
  });
  EXPECT_EQ(uploads, (std::vector<std::string>{"glimmerfen_bg 1717x916", "glimmerfen_logo 1664x945"}));
  ASSERT_TRUE(app.bg_texture && app.logo_texture);
  EXPECT_EQ(app.bg_texture->handle, 1u);
  EXPECT_EQ(app.bg_texture->width, 1717.0f);
  EXPECT_EQ(app.bg_texture->height, 916.0f);
  EXPECT_EQ(app.logo_texture->handle, 2u);
  EXPECT_EQ(app.logo_texture->width, 1664.0f);

  // An uploader that returns nothing leaves both textures empty instead of failing create.
  const App without = App::create(AppContext{
      .settings_file = dir / "glimmerfen.toml",
      .free_files_cache = dir / "cache",
      .upload_texture = [](std::string_view, const Image&) -> std::optional<Texture> { return std::nullopt; },
  });
  EXPECT_FALSE(without.bg_texture || without.logo_texture);
}

// realmlist.wtf counts as selected even when its entry is false or the map is empty. Other names
// need an exact, case-sensitive key set to true.
TEST(AppSelection, AlwaysFilesCountWhateverTheirEntryAndOtherNamesMatchExactly) {
  const std::map<std::string, bool, std::less<>> selection = {
      {"realmlist.wtf", false}, {"nampower.dll", true}, {"d3d11.dll", false}, {"DXVK.conf", true}};
  EXPECT_TRUE(is_file_selected(selection, catalog_entry("realmlist.wtf")));
  EXPECT_TRUE(is_file_selected({}, catalog_entry("realmlist.wtf")));
  EXPECT_TRUE(is_file_selected(selection, catalog_entry("nampower.dll")));
  EXPECT_FALSE(is_file_selected(selection, catalog_entry("d3d11.dll")));
  // The map holds "DXVK.conf" set to true, yet the catalog name differs in case, so the file is
  // not selected.
  EXPECT_FALSE(is_file_selected(selection, catalog_entry("dxvk.conf")));
  // Being absent from the map means not selected here, even though the first start ticks this file
  // by default.
  EXPECT_FALSE(is_file_selected(selection, catalog_entry("VanillaHelpers.dll")));

  std::vector<std::string> kept;
  for (const ModFile& file : filter_selected_files(mod_file_catalog(), selection)) kept.emplace_back(file.name);
  // The output follows catalog order, not map order, and contains the always file although its
  // entry is false.
  EXPECT_EQ(kept, (std::vector<std::string>{"nampower.dll", "realmlist.wtf"}));
}

// The rule both the first start and the version item use for an entry without a tick: an
// empty list ticks only what is always or necessarily installed (the first start's "every
// file" for an empty list is its own), and listed names match byte for byte.
TEST(AppSelection, DefaultTickIsAlwaysListedOrRequired) {
  struct Case {
    std::vector<std::string> listed;
    std::set<std::string> ticked;
  };
  const Case cases[] = {
      {{}, {"realmlist.wtf", "VanillaHelpers.dll"}},
      {{"nampower.dll", "D3D11.dll", "sound.MPQ", "patch-3.MPQ"},
       {"realmlist.wtf", "VanillaHelpers.dll", "nampower.dll", "sound.MPQ"}},
  };
  for (const Case& c : cases) {
    std::set<std::string> ticked;
    for (const ModFile& file : mod_file_catalog()) {
      // Each catalog file is asked on its own; the set of names answering true must match exactly.
      if (ticked_by_default(file, c.listed)) ticked.emplace(file.name);
    }
    EXPECT_EQ(ticked, c.ticked) << c.listed.size() << " names listed";
  }
}

TEST(AppSelection, SavingWritesTheSelectedNamesInCatalogOrderWithTheAlwaysFile) {
  test::TempDir dir;
  App app = test::make_app(dir / "glimmerfen.toml");
  // Everything is cleared first, including realmlist.wtf, to show that saving adds it back.
  for (auto& [name, on] : app.selection) on = false;
  app.selection["sound.MPQ"] = true;
  app.selection["d3d11.dll"] = true;
  app.save_selection();
  // The names are written in catalog order, with realmlist.wtf included although its tick was
  // cleared. The file on disk matches memory.
  EXPECT_EQ(app.config.selected_files, (std::vector<std::string>{"d3d11.dll", "realmlist.wtf", "sound.MPQ"}));
  EXPECT_EQ(load_config_from(dir / "glimmerfen.toml").selected_files, app.config.selected_files);

  // The next start ticks what was saved, and the required file again.
  const App next = test::make_app(dir / "glimmerfen.toml");
  EXPECT_EQ(ticked(next), (std::set<std::string>{"d3d11.dll", "realmlist.wtf", "sound.MPQ", "VanillaHelpers.dll"}));
}

TEST(AppSettings, ChoosingALanguageWritesTheSettingsEvenWhenUnchanged) {
  test::TempDir dir;
  App app = test::make_app(dir / "glimmerfen.toml");
  // "en" is chosen twice. The second time the file has been deleted, and it is written again
  // although the value has not changed.
  app.set_language("en");
  EXPECT_EQ(app.lang, "en");
  EXPECT_EQ(load_config_from(dir / "glimmerfen.toml").language, "en");
  fs::remove(dir / "glimmerfen.toml");
  app.set_language("en");
  EXPECT_EQ(load_config_from(dir / "glimmerfen.toml").language, "en");
  // The chosen language takes effect for translated texts at once.
  EXPECT_EQ(app.tr("ui.tab.about"), "About");
}

TEST(AppSettings, AFailedWriteKeepsTheNewValuesInMemory) {
  test::TempDir dir;
  // The settings file's folder does not exist, so the write fails. The new language is kept in
  // both lang and config, and the folder is not created.
  App app = test::make_app(dir / "missing-folder" / "glimmerfen.toml");
  app.set_language("en");
  EXPECT_EQ(app.lang, "en");
  EXPECT_EQ(app.config.language, "en");
  EXPECT_FALSE(fs::exists(dir / "missing-folder" / "glimmerfen.toml"));
}

}  // namespace
}  // namespace gf
