// Argument lists of "apply" and "restore" and how the real executable ends for
// each, before any job starts: exit code and both streams, compared whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/output.h"
#include "support/launcher.h"
#include "support/temp_dir.h"

namespace gf {
namespace {

using Args = std::vector<std::string>;

// A std::string copy of kUsageText, so expected texts can be built with +.
const std::string kUsage(kUsageText);

// One command line, with the exit code and the whole text expected on standard output and on
// standard error.
struct CheckCase {
  Args args;  // braced words stand for the folders and the file that the fixture makes
  int code;
  std::string out;
  std::string err;
};

class CommandChecks : public testing::Test {
 protected:
  // game has both WoW.exe and Data. no_exe lacks the executable. no_data's executable differs from
  // WoW.exe only in case and passes, while its lowercase "data" folder is reported as missing.
  CommandChecks() {
    test::write_file(dir_ / "game/WoW.exe", "MZ");
    std::filesystem::create_directories(dir_ / "game/Data");
    test::write_file(dir_ / "file.txt", "x");
    test::write_file(dir_ / "no_exe/readme.txt", "x");
    std::filesystem::create_directories(dir_ / "no_exe/Data");
    test::write_file(dir_ / "no_data/wow.EXE", "MZ");
    std::filesystem::create_directories(dir_ / "no_data/data");
  }

  // Placeholders are replaced by real paths, and each case runs the real executable with the temp
  // folder as its working directory.
  void expect_all(const std::vector<CheckCase>& cases) const {
    for (const auto& c : cases) {
      Args args;
      for (const std::string& arg : c.args) {
        if (arg == "{game}") args.push_back((dir_ / "game").string());
        else if (arg == "{file}") args.push_back((dir_ / "file.txt").string());
        else if (arg == "{no_exe}") args.push_back((dir_ / "no_exe").string());
        else if (arg == "{no_data}") args.push_back((dir_ / "no_data").string());
        else args.push_back(arg);
      }
      SCOPED_TRACE(testing::PrintToString(args));
      const auto run = test::run_launcher(args, dir_.path());
      EXPECT_EQ(run.exit_code, c.code);
      EXPECT_EQ(run.out, c.out);
      EXPECT_EQ(run.err, c.err);
    }
    // Nothing before the job touches the game folder.
    EXPECT_EQ(test::read_text(dir_ / "game/WoW.exe"), "MZ");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "game/dlls.txt"));
  }

  test::TempDir dir_;
};

// The shared text for a --game value that is empty, missing, a file, or "--help".
const std::string kNotAFolder = "invalid game folder: path is not an existing folder\n";

// Arguments are read left to right, and the first bad one ends the run. So "--bogus" is reported
// before the valueless "--game", and a malformed number beats a later "--help". "--help" wins over
// later words and over a version that is checked only after parsing. Numbers take no exponent and
// no trailing space. Source names match in any case, and a URL of only slashes counts as empty.
TEST_F(CommandChecks, Apply) {
  expect_all({
      {{"apply", "--game"}, 2, "", "--game requires a value\n"},
      {{"apply", "--source", "remote"}, 2, "", "--game is required\n\n" + kUsage + "\n"},
      {{"apply", "--game", "{game}", "--bogus"}, 2, "", "unknown argument: --bogus\n\n" + kUsage + "\n"},
      {{"apply", "--bogus", "--game"}, 2, "", "unknown argument: --bogus\n\n" + kUsage + "\n"},
      {{"apply", "--game", "{game}", "--vanilla-soundchannels", "6e1"}, 2, "",
       "invalid value for --vanilla-soundchannels: 6e1\n"},
      {{"apply", "--game", "{game}", "--vanilla-soundchannels", "64 "}, 2, "",
       "invalid value for --vanilla-soundchannels: 64 \n"},
      {{"apply", "--vanilla-fov", "1.5.", "--help"}, 2, "", "invalid value for --vanilla-fov: 1.5.\n"},
      {{"apply", "--version", "9", "--help", "--bogus"}, 0, kUsage + "\n", ""},
      // "--help" as the value of "--game" names a folder, it asks for nothing.
      {{"apply", "--game", "--help"}, 1, "", kNotAFolder},
      {{"apply", "--game", ""}, 1, "", kNotAFolder},
      {{"apply", "--game", "{file}"}, 1, "", kNotAFolder},
      {{"apply", "--game", "missing-folder"}, 1, "", kNotAFolder},
      {{"apply", "--game", "{no_exe}"}, 1, "", "invalid game folder: WoW.exe not found in the game folder\n"},
      {{"apply", "--game", "{no_data}"}, 1, "", "invalid game folder: Data/ folder not found in the game folder\n"},
      // The checks run in order: folder, version, source.
      {{"apply", "--game", "{file}", "--version", "1171", "--source", "build"}, 1, "", kNotAFolder},
      {{"apply", "--game", "{game}", "--version", "1171", "--source", "build"}, 1, "", "unknown version: 1171\n"},
      {{"apply", "--game", "{game}", "--version", "1172 "}, 1, "", "unknown version: 1172 \n"},
      {{"apply", "--game", "{game}", "--source", "BuIlD"}, 2, "", "--client-335 is required for build source\n"},
      {{"apply", "--game", "{game}", "--source", "build", "--client-335", "c"}, 1, "",
       "could not initialize build source: build mode is not available in this build\n"},
      {{"apply", "--game", "{game}", "--source", "REMOTE", "--url", "///"}, 1, "",
       "could not initialize source: base URL must not be empty\n"},
  });
}

// Restore accepts neither --version nor --server-patch, but "--help" ends parsing before the
// "--version" that follows it, so that line exits 0 with the usage.
TEST_F(CommandChecks, Restore) {
  expect_all({
      {{"restore", "--game"}, 2, "", "--game requires a value\n"},
      {{"restore", "--local-dir", "x"}, 2, "", "--game is required\n\n" + kUsage + "\n"},
      {{"restore", "--game", "{game}", "--version", "1172"}, 2, "", "unknown argument: --version\n\n" + kUsage + "\n"},
      {{"restore", "--game", "{game}", "--server-patch"}, 2, "", "unknown argument: --server-patch\n\n" + kUsage + "\n"},
      {{"restore", "help"}, 2, "", "unknown argument: help\n\n" + kUsage + "\n"},
      {{"restore", "--url", "u", "--help", "--version"}, 0, kUsage + "\n", ""},
      {{"restore", "--game", "{no_exe}"}, 1, "", "invalid game folder: WoW.exe not found in the game folder\n"},
      {{"restore", "--game", "{no_data}"}, 1, "", "invalid game folder: Data/ folder not found in the game folder\n"},
      {{"restore", "--game", "missing-folder", "--source", "remote"}, 1, "", kNotAFolder},
      {{"restore", "--game", "{game}", "--source", "Remote"}, 1, "",
       "could not initialize source: base URL must not be empty\n"},
  });
}

}  // namespace
}  // namespace gf
