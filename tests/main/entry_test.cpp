// The program entry: its choice of what to run in-process, and the real executable for
// what only a process shows (the usage text, a command run, the window path).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/output.h"
#include "support/launcher.h"
#include "support/temp_dir.h"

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
  // The whole text as the users are meant to see it, kept apart from the program's copy.
  EXPECT_EQ(run.out, test::read_text(test::source_dir() / "tests/main/data/usage.txt") + "\n");
}

struct RouteCase {
  Args args;
  EntryRoute route;
  Args command_args;
};

TEST(EntryChoice, DispatchesOnTheFirstWordAndHelpWordsAnywhere) {
  const RouteCase cases[] = {
      // A help word anywhere, without a command word first.
      {{"-h"}, EntryRoute::Usage, {}},
      {{"help"}, EntryRoute::Usage, {}},
      {{"something", "--help"}, EntryRoute::Usage, {}},
      {{"--game", "/nowhere", "help", "--bogus"}, EntryRoute::Usage, {}},
      {{"Apply", "-h"}, EntryRoute::Usage, {}},
      // No command word in first place and no help word: the window path.
      {{}, EntryRoute::Window, {}},
      {{"Apply"}, EntryRoute::Window, {}},
      {{"RESTORE", "--game"}, EntryRoute::Window, {}},
      {{"--game", "/nowhere", "apply"}, EntryRoute::Window, {}},
      {{"-help"}, EntryRoute::Window, {}},
      {{"Build-mpq"}, EntryRoute::Window, {}},
      // The commands take the arguments after their word, help words included.
      {{"apply", "--help"}, EntryRoute::Apply, {"--help"}},
      {{"apply", "help"}, EntryRoute::Apply, {"help"}},
      {{"apply"}, EntryRoute::Apply, {}},
      {{"restore", "-h"}, EntryRoute::Restore, {"-h"}},
      {{"restore", "--game", "g"}, EntryRoute::Restore, {"--game", "g"}},
      {{"build-mpq", "--help"}, EntryRoute::BuildMpq, {"--help"}},
      {{"build-mpq", "help"}, EntryRoute::BuildMpq, {"help"}},
      {{"build-mpq"}, EntryRoute::BuildMpq, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const EntryChoice choice = choose_entry(c.args);
    EXPECT_EQ(choice.route, c.route);
    EXPECT_EQ(choice.command_args, c.command_args);
  }
}

// The executable follows the choice: a command's own refusal, and the window path,
// which fails without a display with the window system's own text.
TEST_F(Entry, RunsTheChosenCommandOrTheWindow) {
  const auto command = test::run_launcher({"restore"});
  EXPECT_EQ(command.exit_code, 2);
  EXPECT_EQ(command.out, "");
  EXPECT_EQ(command.err, "--game is required\n\n" + kUsage + "\n");

  const auto window = test::run_launcher({"--game", "/nowhere", "apply"});
  EXPECT_EQ(window.exit_code, 1);
  EXPECT_EQ(window.out, "");
  EXPECT_TRUE(window.err.starts_with(kNoWindow) && window.err.size() > kNoWindow.size() + 1 &&
              window.err.ends_with("\n"))
      << window.err;
}

TEST_F(Entry, ArgumentsThatAreNotUtf8AreTakenWithReplacementCharacters) {
  const auto run = test::run_launcher({"apply", "--x\xFF"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "unknown argument: --x\xEF\xBF\xBD\n\n" + kUsage + "\n");
}

}  // namespace
}  // namespace gf
