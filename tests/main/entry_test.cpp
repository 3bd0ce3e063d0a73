// The program entry, run as the real executable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/output.h"
#include "support/launcher.h"

namespace gf {
namespace {

using Args = std::vector<std::string>;

const std::string kUsage(kUsageText);
// Without a display the window path fails with the window system's own text.
const std::string kNoWindow = "Error: ";

class Entry : public testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
  }
};

TEST_F(Entry, HelpPrintsTheUsageTextAndOneMoreLineFeed) {
  const auto run = test::run_launcher({"--help"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.size(), 3287u);
  EXPECT_EQ(std::ranges::count(run.out, '\n'), 60);
  EXPECT_TRUE(run.out.ends_with("  2  invalid arguments\n\n"));
  EXPECT_EQ(run.out, kUsage + "\n");
}

struct EntryCase {
  Args args;
  int code;
  std::string out;
  std::string err;
};

TEST_F(Entry, DispatchesOnTheFirstWordAndHelpWordsAnywhere) {
  const EntryCase cases[] = {
      // A help word anywhere, without a command word first.
      {{"-h"}, 0, kUsage + "\n", ""},
      {{"help"}, 0, kUsage + "\n", ""},
      {{"something", "--help"}, 0, kUsage + "\n", ""},
      {{"--game", "/nowhere", "help", "--bogus"}, 0, kUsage + "\n", ""},
      {{"Apply", "-h"}, 0, kUsage + "\n", ""},
      // No command word in first place and no help word: the window path.
      {{}, 1, "", kNoWindow},
      {{"Apply"}, 1, "", kNoWindow},
      {{"RESTORE", "--game"}, 1, "", kNoWindow},
      {{"--game", "/nowhere", "apply"}, 1, "", kNoWindow},
      {{"-help"}, 1, "", kNoWindow},
      // The commands handle their own arguments; "help" is unknown inside them.
      {{"apply", "--help"}, 0, kUsage + "\n", ""},
      {{"restore", "-h"}, 0, kUsage + "\n", ""},
      {{"apply", "help"}, 2, "", "unknown argument: help\n\n" + kUsage + "\n"},
      {{"restore"}, 2, "", "--game is required\n\n" + kUsage + "\n"},
      {{"apply"}, 2, "", "--game is required\n\n" + kUsage + "\n"},
      {{"build-mpq", "--help"}, 0, kUsage + "\n", ""},
      {{"build-mpq", "help"}, 2, "", "unknown argument: help\n\n" + kUsage + "\n"},
      {{"build-mpq"}, 2, "", "--recipe is required\n\n" + kUsage + "\n"},
      {{"Build-mpq"}, 1, "", kNoWindow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto run = test::run_launcher(c.args);
    EXPECT_EQ(run.exit_code, c.code);
    EXPECT_EQ(run.out, c.out);
    if (c.err == kNoWindow) {
      EXPECT_TRUE(run.err.starts_with(kNoWindow) && run.err.size() > kNoWindow.size() + 1 && run.err.ends_with("\n"))
          << run.err;
    } else {
      EXPECT_EQ(run.err, c.err);
    }
  }
}

TEST_F(Entry, ArgumentsThatAreNotUtf8AreTakenWithReplacementCharacters) {
  const auto run = test::run_launcher({"apply", "--x\xFF"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "unknown argument: --x\xEF\xBF\xBD\n\n" + kUsage + "\n");
}

}  // namespace
}  // namespace gf
