/*
 * Builds real folders in temporary directories and checks how check_game_folder classifies them.
 * The executable name matches in any letter case and may even be a folder, while Data must be
 * spelled exactly and be a folder. Links are followed, a dangling one counts as absent, and a path
 * that is no folder gives NotAFolder before anything else is looked at.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "catalog/catalog.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace gf {
namespace {

namespace fs = std::filesystem;

// One folder layout: each file gets the content "x", each folder is created empty, and expected is
// the status the check must return.
struct FolderCase {
  const char* name;
  std::vector<const char*> files;
  std::vector<const char*> folders;
  GameFolderStatus expected;
};

TEST(CheckGameFolder, StatusOfRealFolders) {
  const FolderCase cases[] = {
      {"upper-case exe", {"WOW.EXE"}, {"Data"}, GameFolderStatus::Valid},
      {"usual names", {"WoW.exe", "realmlist.wtf"}, {"Data", "Interface"}, GameFolderStatus::Valid},
      {"folder named like the exe", {}, {"WoW.exe", "Data"}, GameFolderStatus::Valid},
      {"lower-case data", {"WoW.exe"}, {"data"}, GameFolderStatus::MissingData},
      {"upper-case data", {"WoW.exe"}, {"DATA"}, GameFolderStatus::MissingData},
      {"data is a file", {"WoW.exe", "Data"}, {}, GameFolderStatus::MissingData},
      {"no exe", {"WoW.exe.original", "wow.ex"}, {"Data"}, GameFolderStatus::MissingWowExe},
      {"empty", {}, {}, GameFolderStatus::MissingWowExe},
  };
  // Each case gets a fresh TempDir, so no layout can see the entries of another.
  for (const auto& c : cases) {
    test::TempDir dir;
    for (const char* f : c.files) test::write_file(dir / f, "x");
    for (const char* d : c.folders) fs::create_directory(dir / d);
    EXPECT_EQ(check_game_folder(dir.path()), c.expected) << c.name;
  }
}

TEST(CheckGameFolder, LinksAreFollowed) {
  test::TempDir dir;
  const auto game = dir / "game";
  test::write_file(game / "wow.exe", "x");
  fs::create_directory(dir / "real-data");
  fs::create_directory_symlink(dir / "real-data", game / "Data");
  EXPECT_EQ(check_game_folder(game), GameFolderStatus::Valid);
  fs::create_directory_symlink(game, dir / "link-to-game");
  EXPECT_EQ(check_game_folder(dir / "link-to-game"), GameFolderStatus::Valid);

  // A link whose target is gone is no folder.
  fs::remove(game / "Data");
  fs::create_directory_symlink(dir / "nowhere", game / "Data");
  // MissingData here shows that a link is judged by its target and not by its own entry.
  EXPECT_EQ(check_game_folder(game), GameFolderStatus::MissingData);
}

TEST(CheckGameFolder, PathsThatAreNoFolder) {
  test::TempDir dir;
  test::write_file(dir / "file", "x");
  EXPECT_EQ(check_game_folder(dir / "file"), GameFolderStatus::NotAFolder);
  EXPECT_EQ(check_game_folder(dir / "missing"), GameFolderStatus::NotAFolder);
  EXPECT_EQ(check_game_folder(""), GameFolderStatus::NotAFolder);
  // A path below a regular file cannot exist either, so it gives NotAFolder and not an error.
  EXPECT_EQ(check_game_folder(dir / "file" / "below"), GameFolderStatus::NotAFolder);
}

TEST(CheckGameFolder, UnlistableFolderMissesTheExe) {
  // Runs without privileges because a privileged user ignores permission bits. With mode 0311 the
  // folder can be entered but not listed, so finding the exe in any letter case fails even though
  // WoW.exe is there.
  test::run_unprivileged([] {
    test::TempDir dir;
    const auto game = dir / "game";
    test::write_file(game / "WoW.exe", "x");
    fs::create_directory(game / "Data");
    ::chmod(game.c_str(), 0311);  // searchable, not readable
    EXPECT_EQ(check_game_folder(game), GameFolderStatus::MissingWowExe);
  });
}

}  // namespace
}  // namespace gf
