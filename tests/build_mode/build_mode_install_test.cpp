// Complete build-mode installs as a user runs them: the real program, with the fixture data
// compiled in the way the real data is, copied into a temporary folder (the free-files
// cache lies beside the executable), on a synthetic 3.3.5a client, a server folder and the
// free-files trees served in split zip parts on 127.0.0.1.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "build_mode/fixture_layout.h"
#include "build_mode/fixture_plan.h"
#include "build_mode/published_layout_suite.h"
#include "source/free_files_zip_fixture.h"
#include "support/launcher.h"
#include "support/recipe_fixture.h"
#include "support/temp_dir.h"

namespace gf {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::size_t count_of(const std::vector<std::string>& lines, std::string_view start) {
  return static_cast<std::size_t>(std::ranges::count_if(lines, [&](const std::string& l) { return l.starts_with(start); }));
}

// The recipe of a fixture archive with every block taken from StormLib's copy of the
// files, for the build-mpq command: block indexes are those StormLib gave the files.
std::string recipe_from_storm_copy(const test::PlannedArchive& archive, const fs::path& copy) {
  const std::string text = test::read_text(test::source_dir() / "tests/build_mode/data/recipes" / (archive.stem + ".tsv"));
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.starts_with("#")) {
      std::vector<std::string> cols;
      for (std::size_t at = 0, tab; at <= line.size(); at = tab + 1) {
        tab = line.find('\t', at);
        if (tab == std::string::npos) tab = line.size();
        cols.push_back(line.substr(at, tab - at));
      }
      const std::string name = cols[6];
      cols[0] = std::to_string(test::storm_block_index(copy, name));
      cols[5] = "internal:";
      line.clear();
      for (std::size_t i = 0; i < cols.size(); ++i) line += (i ? "\t" : "") + cols[i];
    }
    out += line + "\n";
  }
  return out;
}

class BuildModeInstall : public test::PublishedLayoutSuite {
 protected:
  BuildModeInstall() {
    fs::create_directories(dir_ / "bin");
    fs::copy_file(GF_LAUNCHER_PATH, launcher());
    fs::permissions(launcher(), fs::perms::owner_all);
    test::write_file(game() / "WoW.exe", "not patched in these runs");
    fs::create_directories(game() / "Data");
    shared_->web.clear_requests();
  }

  fs::path launcher() const { return dir_ / "bin" / "glimmerfen-launcher"; }
  fs::path game() const { return dir_ / "game"; }
  fs::path cache() const { return dir_ / "bin" / "cache" / "free-files"; }

  test::ChildResult apply(const std::string& manifest_url, const std::string& server_folder) const {
    return test::run_child(launcher(), {"apply", "--game", game().string(), "--source", "build", "--client-335",
                                        shared_->client.path().string(), "--local-dir", server_folder,
                                        "--free-files-url", manifest_url});
  }

  // Each installed archive holds every planned file, as StormLib reads it, and equals an
  // archive made without build mode: StormLib's own for a recipe read off StormLib's
  // archive, else the build-mpq command's rebuild from StormLib's copy of the files.
  void expect_archives_made_independently() const {
    for (const auto& archive : test::fixture_archives()) {
      SCOPED_TRACE(archive.file_name);
      const fs::path installed = game() / "Data" / archive.file_name;
      ASSERT_TRUE(fs::is_regular_file(installed));
      for (const auto& file : archive.files) {
        if (file.from == test::BlockFrom::Listfile) continue;
        EXPECT_EQ(test::storm_read_file(installed, file.name), test::planned_bytes(file)) << file.name;
      }
      const fs::path copy = work_ / (archive.stem + ".storm.mpq");
      test::write_storm_copy(copy, archive);
      if (archive.storm_shaped) {
        EXPECT_TRUE(test::read_bytes(installed) == test::read_bytes(copy));
        continue;
      }
      test::write_file(work_ / (archive.stem + ".tsv"), recipe_from_storm_copy(archive, copy));
      const fs::path rebuilt = work_ / (archive.stem + ".rebuilt.mpq");
      const auto made = test::run_child(GF_REAL_LAUNCHER_PATH, {"build-mpq", "--recipe", (work_ / (archive.stem + ".tsv")).string(),
                                                                "--original", copy.string(), "--out", rebuilt.string()});
      ASSERT_TRUE(fs::is_regular_file(rebuilt)) << made.err;
      EXPECT_TRUE(test::read_bytes(installed) == test::read_bytes(rebuilt));
    }
  }

  void expect_passthrough_from(const std::string& origin) const {
    for (const auto& name : test::passthrough_names())
      EXPECT_EQ(test::read_text(game() / name), test::passthrough_text(origin, name)) << name;
  }

  // No partial file, download or extraction folder anywhere.
  void expect_nothing_left_behind() const {
    for (const auto& entry : test::tree_of(dir_.path())) {
      EXPECT_FALSE(entry.ends_with(".part")) << entry;
      EXPECT_FALSE(entry.ends_with(".zip")) << entry;
      EXPECT_FALSE(entry.ends_with(".x/")) << entry;
    }
  }

  test::TempDir dir_;
  test::TempDir work_;
};

TEST_F(BuildModeInstall, BuildsEveryArchiveFromTheManifestAndDownloadsOnlyOnce) {
  const auto run = apply(shared_->manifest_url, shared_->server.path().string());
  ASSERT_EQ(run.exit_code, 0) << run.err << run.out;
  EXPECT_NE(run.out.find("  source:  build (clients + " + shared_->server.path().string() + ")\n"), std::string::npos);
  EXPECT_TRUE(run.out.ends_with("\nDone.\n")) << run.out;
  EXPECT_NE(run.out.find("    [ok] patch-3.mpq applied\n"), std::string::npos);
  expect_archives_made_independently();
  expect_passthrough_from("web");
  expect_nothing_left_behind();
  for (const auto& [tree, files] : test::free_trees()) {
    EXPECT_TRUE(fs::is_regular_file(cache() / ("." + tree + ".complete"))) << tree;
    for (const auto& [path, bytes] : files) EXPECT_EQ(test::read_bytes(cache() / tree / path), bytes) << path;
  }
  const auto first = shared_->web.requests();
  EXPECT_EQ(count_of(first, "GET /free/manifest.json"), 1u);
  EXPECT_EQ(count_of(first, "GET /free/parts/"), 3 * test::free_trees().size());

  // The second run finds every free-files archive complete and every pass-through file
  // up to date; the content archives are built again.
  shared_->web.clear_requests();
  const auto again = apply(shared_->manifest_url, shared_->server.path().string());
  ASSERT_EQ(again.exit_code, 0) << again.err;
  const auto second = shared_->web.requests();
  EXPECT_EQ(count_of(second, "GET /free/parts/"), 0u);
  EXPECT_EQ(count_of(second, "GET /free/") - count_of(second, "GET /free/manifest.json"), 0u);
  EXPECT_NE(again.out.find("    [ok] realmlist.wtf (already up to date)\n"), std::string::npos);
  EXPECT_NE(again.out.find("    [ok] sound.MPQ applied\n"), std::string::npos);
  expect_archives_made_independently();
}

TEST_F(BuildModeInstall, ABlankManifestUrlTakesEverythingFromTheServerFolder) {
  const auto run = apply("  ", shared_->server.path().string());
  ASSERT_EQ(run.exit_code, 0) << run.err << run.out;
  EXPECT_EQ(shared_->web.requests(), std::vector<std::string>{});
  expect_archives_made_independently();
  expect_passthrough_from("local");
  expect_nothing_left_behind();
  EXPECT_FALSE(fs::exists(cache()));
}

TEST_F(BuildModeInstall, AFailedBuildStopsTheInstallAndLeavesNoArchive) {
  // A server folder with the pass-through files only: the first archive finds no tree.
  test::TempDir partial;
  for (const auto& name : test::passthrough_names())
    test::write_file(partial / name, test::passthrough_text("local", name));
  const auto archive_only = test::run_child(
      launcher(), {"apply", "--game", game().string(), "--source", "BUILD", "--client-335",
                   shared_->client.path().string(), "--local-dir", partial.path().string(), "--files", "patch-3.mpq"});
  EXPECT_EQ(archive_only.exit_code, 1);
  EXPECT_NE(archive_only.err.find("error applying patch-3.mpq: build patch-3.mpq: tree source "
                                  "patch-3/Interface/Icons/Sword.blp: source file missing: "),
            std::string::npos)
      << archive_only.err;
  EXPECT_EQ(test::tree_of(game() / "Data"), std::vector<std::string>{});
  expect_nothing_left_behind();
}

TEST_F(BuildModeInstall, CommandLineChecksOfBuildMode) {
  const auto no_client = test::run_child(launcher(), {"apply", "--game", game().string(), "--source", "Build"});
  EXPECT_EQ(no_client.exit_code, 2);
  EXPECT_EQ(no_client.err, "--client-335 is required for build source\n");
  const auto bad_client = test::run_child(
      launcher(), {"apply", "--game", game().string(), "--source", "build", "--client-335", "/no/such/client"});
  EXPECT_EQ(bad_client.exit_code, 1);
  EXPECT_EQ(bad_client.err, "could not initialize build source: 3.3.5a client folder not found: /no/such/client\n");
  const auto bad_manifest = test::run_child(launcher(), {"apply", "--game", game().string(), "--source", "build",
                                                         "--client-335", shared_->client.path().string(),
                                                         "--free-files-url", "manifest.json"});
  EXPECT_EQ(bad_manifest.exit_code, 1);
  EXPECT_EQ(bad_manifest.err, "could not initialize build source: base URL must not be empty\n");

  // Restore has no build mode: "build" is the local folder.
  const auto restore = test::run_child(launcher(), {"restore", "--game", game().string(), "--source", "build",
                                                    "--local-dir", shared_->server.path().string()});
  EXPECT_EQ(restore.exit_code, 0) << restore.err;
  EXPECT_NE(restore.out.find("  source: " + shared_->server.path().string() + "\n"), std::string::npos) << restore.out;
}

// The program built from this repository's data folder, which holds no recipes: each
// content archive fails with "no recipe for {}".
TEST_F(BuildModeInstall, AProgramWithoutRecipesRefusesEveryContentArchive) {
  if (fs::exists(test::source_dir() / "data" / "recipes" / "patch-3.tsv")) GTEST_SKIP() << "the real data is present";
  const auto run = test::run_child(
      GF_REAL_LAUNCHER_PATH, {"apply", "--game", game().string(), "--source", "build", "--client-335",
                              shared_->client.path().string(), "--local-dir", shared_->server.path().string(),
                              "--files", "patch-3.mpq"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("error applying patch-3.mpq: no recipe for patch-3.mpq\n"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace gf
