/*
 * Checks the argument parsers of apply and restore without running either command.
 * parse_apply_args starts from the defaults and applies each option in turn, returning either
 * ApplyArgs or an EarlyExit with an exit code, a flag that is set for the error cases, and the
 * text to print. parse_restore_args accepts only --game, --source, --local-dir and --url and
 * shares the usage and error texts. The tests pin verbatim values, later options winning,
 * per-option number parsing, and which exit the reading stops at first.
 */
#include "cli/apply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/restore.h"
#include "cli/output.h"

namespace gf {
namespace {

using Args = std::vector<std::string>;

// Records a failure with the parser's own message when the arguments were refused, then returns a
// default ApplyArgs so the caller's checks still run.
ApplyArgs parsed_apply(const Args& args) {
  auto parsed = parse_apply_args(args);
  EXPECT_TRUE(parsed.has_value()) << (parsed ? "" : parsed.error().text);
  return parsed.value_or(ApplyArgs{});
}

// With no arguments every field takes its default; the tweaks equal a default Tweaks with only
// enabled turned off.
TEST(ApplyArgs, DefaultsAreTheCommandLineOnes) {
  const ApplyArgs a = parsed_apply({});
  EXPECT_EQ(a.game, std::nullopt);
  EXPECT_EQ(a.version, "1172");
  EXPECT_TRUE(a.files.empty());
  EXPECT_EQ(a.source, "local");
  EXPECT_EQ(a.local_dir, "mock-server-files-path");
  EXPECT_EQ(a.url, "");
  EXPECT_EQ(a.free_files_url, "");
  EXPECT_EQ(a.client_335, std::nullopt);
  EXPECT_FALSE(a.server_patch);
  Tweaks expected;  // the settings defaults, switched off
  expected.enabled = false;
  EXPECT_EQ(a.tweaks, expected);
}

// The argument after an option is its value whatever it looks like: "--help" becomes the game, ""
// the version and "-h" the 3.3.5 client. --files trims the spaces around each name, and a second
// --files replaces the first list instead of adding to it.
TEST(ApplyArgs, ValuesAreTakenVerbatimAndTheLaterOneWins) {
  const ApplyArgs a = parsed_apply({"--game", "--help", "--version", "", "--files", "a,b", "--files", " c ",
                                    "--source", "BUILD", "--local-dir", "--x", "--url", "u1", "--url", "u2",
                                    "--free-files-url", "f", "--client-335", "-h"});
  EXPECT_EQ(a.game, "--help");
  EXPECT_EQ(a.version, "");
  EXPECT_EQ(a.files, (std::vector<std::string>{"c"}));
  EXPECT_EQ(a.source, "BUILD");
  EXPECT_EQ(a.local_dir, "--x");
  EXPECT_EQ(a.url, "u2");
  EXPECT_EQ(a.free_files_url, "f");
  EXPECT_EQ(a.client_335, "-h");
}

// Each on/off pair is decided by whichever of the two comes last.
TEST(ApplyArgs, SwitchPairsLaterWinsAndNoSwitchesOnlySet) {
  EXPECT_FALSE(parsed_apply({"--vanilla-tweaks", "--no-vanilla-tweaks"}).tweaks.enabled);
  EXPECT_TRUE(parsed_apply({"--no-vanilla-tweaks", "--vanilla-tweaks"}).tweaks.enabled);
  EXPECT_FALSE(parsed_apply({"--server-patch", "--no-server-patch"}).server_patch);
  EXPECT_TRUE(parsed_apply({"--no-server-patch", "--server-patch"}).server_patch);

  // The --vanilla-no-* switches set only their own flags and leave tweaks.enabled off.
  const Tweaks t = parsed_apply({"--vanilla-no-fov", "--vanilla-no-farclip", "--vanilla-no-frilldistance",
                                 "--vanilla-no-sound-in-background", "--vanilla-no-quickloot",
                                 "--vanilla-no-nameplatedistance", "--vanilla-no-soundchannels",
                                 "--vanilla-no-largeaddressaware", "--vanilla-no-cameraskipfix"})
                       .tweaks;
  EXPECT_TRUE(t.no_fov && t.no_farclip && t.no_frilldistance && t.no_sound_in_background && t.no_quickloot &&
              t.no_nameplatedistance && t.no_soundchannels && t.no_largeaddressaware && t.no_cameraskipfix);
  EXPECT_FALSE(t.enabled);
}

TEST(ApplyArgs, NumberOptionsSetOnlyTheirOwnField) {
  // The float options accept an exponent ("1e2" is 100) and a leading plus with no integer digits
  // ("+.5" is 0.5); the sound channel count is an integer and may be negative.
  const Tweaks t = parsed_apply({"--vanilla-fov", "2.5", "--vanilla-farclip", "777", "--vanilla-frilldistance",
                                 "1e2", "--vanilla-nameplatedistance", "+.5", "--vanilla-soundchannels", "-12",
                                 "--vanilla-maxcameradistance", "50"})
                       .tweaks;
  EXPECT_EQ(t.fov, 2.5f);
  EXPECT_EQ(t.farclip, 777.0f);
  EXPECT_EQ(t.frilldistance, 100.0f);
  EXPECT_EQ(t.nameplatedistance, 0.5f);
  EXPECT_EQ(t.soundchannels, -12);
  EXPECT_EQ(t.maxcameradistance, 50.0f);

  // One option changes one field: the whole struct must equal the defaults with only fov set.
  const Tweaks only_fov = parsed_apply({"--vanilla-fov", "1"}).tweaks;
  Tweaks expected;
  expected.enabled = false;
  expected.fov = 1.0f;
  EXPECT_EQ(only_fov, expected);
}

// Apart from --game, which is refused without its value, an option left without a value at the end
// is ignored. Its field keeps the default (10000 far clip, no camera distance) or an earlier
// value, so "--version 1 --version" keeps "1".
TEST(ApplyArgs, TrailingValueOptionEndsReadingWithoutEffect) {
  EXPECT_EQ(parsed_apply({"--vanilla-farclip"}).tweaks.farclip, 10000.0f);
  EXPECT_EQ(parsed_apply({"--game", "g", "--files"}).files, std::vector<std::string>{});
  EXPECT_EQ(parsed_apply({"--version", "1", "--version"}).version, "1");
  EXPECT_EQ(parsed_apply({"--vanilla-maxcameradistance"}).tweaks.maxcameradistance, std::nullopt);
}

struct ExitCase {
  Args args;
  EarlyExit exit;
};

// The usage text that help prints, and that follows every unknown-argument message.
const std::string kUsage(kUsageText);

TEST(ApplyArgs, EarlyExitsInArgumentOrder) {
  // Arguments are read left to right and the first one that ends the run decides. Help before an
  // unknown argument exits 0 with the usage; an unknown argument before help exits 2 with its
  // message and the usage; a bad number stops before a later unknown argument. Names match
  // exactly, so "help" and "--Game" are unknown. A number must be the whole argument: no
  // surrounding space, comma or hex, and the integer option also refuses exponents.
  const ExitCase cases[] = {
      {{"--help"}, {0, false, kUsage + "\n"}},
      {{"-h", "--bogus"}, {0, false, kUsage + "\n"}},
      {{"--game", "g", "-h", "--vanilla-fov", "x"}, {0, false, kUsage + "\n"}},
      {{"--bogus", "--help"}, {2, true, "unknown argument: --bogus\n\n" + kUsage + "\n"}},
      {{"help"}, {2, true, "unknown argument: help\n\n" + kUsage + "\n"}},
      {{"--Game", "g"}, {2, true, "unknown argument: --Game\n\n" + kUsage + "\n"}},
      {{""}, {2, true, "unknown argument: \n\n" + kUsage + "\n"}},
      {{"--game"}, {2, true, "--game requires a value\n"}},
      {{"--files", "a", "--game"}, {2, true, "--game requires a value\n"}},
      {{"--vanilla-fov", "1,5"}, {2, true, "invalid value for --vanilla-fov: 1,5\n"}},
      {{"--vanilla-farclip", " 1"}, {2, true, "invalid value for --vanilla-farclip:  1\n"}},
      {{"--vanilla-frilldistance", ""}, {2, true, "invalid value for --vanilla-frilldistance: \n"}},
      {{"--vanilla-nameplatedistance", "0x10"}, {2, true, "invalid value for --vanilla-nameplatedistance: 0x10\n"}},
      {{"--vanilla-soundchannels", "6e1"}, {2, true, "invalid value for --vanilla-soundchannels: 6e1\n"}},
      {{"--vanilla-soundchannels", "64 "}, {2, true, "invalid value for --vanilla-soundchannels: 64 \n"}},
      {{"--vanilla-maxcameradistance", "far"}, {2, true, "invalid value for --vanilla-maxcameradistance: far\n"}},
      {{"--vanilla-fov", "x", "--bogus"}, {2, true, "invalid value for --vanilla-fov: x\n"}},
  };
  for (const auto& c : cases) {
    // The argument list is printed with each failure because all cases share one loop.
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto parsed = parse_apply_args(c.args);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error(), c.exit);
  }
}

// Restore reads the four options it shares with apply and keeps the same defaults.
TEST(RestoreArgs, TakesItsFourOptionsAndRefusesTheRest) {
  auto parsed = parse_restore_args({"--game", "g", "--source", "REMOTE", "--local-dir", "l", "--url", "u"});
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->game, "g");
  EXPECT_EQ(parsed->source, "REMOTE");
  EXPECT_EQ(parsed->local_dir, "l");
  EXPECT_EQ(parsed->url, "u");

  // A trailing --url is ignored as in apply, which leaves every restore default in place.
  auto defaults = parse_restore_args({"--url"});
  ASSERT_TRUE(defaults.has_value());
  EXPECT_EQ(defaults->game, std::nullopt);
  EXPECT_EQ(defaults->source, "local");
  EXPECT_EQ(defaults->local_dir, "mock-server-files-path");
  EXPECT_EQ(defaults->url, "");

  // Each apply-only option is an unknown argument for restore, with exit code 2 and the usage
  // after the message.
  for (const char* apply_only : {"--version", "--files", "--vanilla-tweaks", "--server-patch", "--client-335"}) {
    const auto refused = parse_restore_args({"--game", "g", apply_only, "x"});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), (EarlyExit{2, true, "unknown argument: " + std::string(apply_only) + "\n\n" + kUsage + "\n"}));
  }
  // --game still needs its value here, and --help exits 0 with the error flag off.
  EXPECT_EQ(parse_restore_args({"--game"}).error(), (EarlyExit{2, true, "--game requires a value\n"}));
  EXPECT_EQ(parse_restore_args({"--help"}).error(), (EarlyExit{0, false, kUsage + "\n"}));
}

}  // namespace
}  // namespace gf
