/*
 * Checks how the build-mpq command line is read and how names are derived from a recipe path.
 * Parsing gives either the options or an early exit holding an exit code, a flag and the text to
 * print.
 */
#include <gtest/gtest.h>

#include "cli/build_mpq.h"
#include "cli/output.h"

namespace gf {
namespace {

using Args = std::vector<std::string>;

TEST(BuildMpqArgs, ValuesAreTakenVerbatimAndTheLastWins) {
  // Each value option takes the next argument whatever it looks like, so "--out" takes
  // "--free-dir" as its value. The second "--recipe" replaces "r1" with an empty string.
  auto a = parse_build_mpq_args({"--recipe", "r1", "--out", "--free-dir", "--recipe", "", "--free-dir", "f",
                                 "--wotlk-dir", "w", "--original", "o", "--client-335", "c"});
  ASSERT_TRUE(a);
  EXPECT_EQ(a->recipe, "");
  EXPECT_EQ(a->out, "--free-dir");
  EXPECT_EQ(a->free_dir, "f");
  EXPECT_EQ(a->wotlk_dir, "w");
  EXPECT_EQ(a->original, "o");
  EXPECT_EQ(a->client_335, "c");

  auto none = parse_build_mpq_args({});
  ASSERT_TRUE(none);
  // With no arguments every option stays unset rather than empty.
  EXPECT_FALSE(none->recipe || none->out || none->free_dir || none->wotlk_dir || none->original || none->client_335);
}

TEST(BuildMpqArgs, EarlyExits) {
  const std::string usage(kUsageText);
  struct Case {
    Args args;
    EarlyExit exit;
  };
  // Reading stops at the first help flag or unknown argument, whichever comes first. Only an
  // unknown one exits with 2 and prints the usage after its message, and a trailing "--recipe"
  // prints no usage.
  const Case cases[] = {
      {{"-h"}, {0, false, usage + "\n"}},
      {{"--recipe", "r", "--help", "--bogus"}, {0, false, usage + "\n"}},
      {{"help"}, {2, true, "unknown argument: help\n\n" + usage + "\n"}},
      {{"--Recipe", "r"}, {2, true, "unknown argument: --Recipe\n\n" + usage + "\n"}},
      {{"--bogus", "-h"}, {2, true, "unknown argument: --bogus\n\n" + usage + "\n"}},
      {{"--original", "o", "--recipe"}, {2, true, "--recipe requires a value\n"}},
  };
  for (const auto& c : cases) {
    auto a = parse_build_mpq_args(c.args);
    ASSERT_FALSE(a) << c.args.front();
    EXPECT_EQ(a.error(), c.exit) << c.args.front();
  }
  // Any other value option at the end just ends the reading.
  for (const char* option : {"--out", "--free-dir", "--wotlk-dir", "--original", "--client-335"}) {
    auto a = parse_build_mpq_args({"--recipe", "r", option});
    ASSERT_TRUE(a) << option;
    EXPECT_EQ(a->recipe, "r");
  }
}

TEST(BuildMpqArgs, NamesFromTheRecipePath) {
  // Each case gives the recipe path, its default output name and its stem. Paths with no usable
  // last name fall back to "output.mpq" with no stem, and an invalid UTF-8 byte becomes the
  // replacement character in both.
  const std::tuple<const char*, const char*, std::optional<std::string>> cases[] = {
      {"patch-3.txt", "patch-3.mpq", "patch-3"},
      {"recipes/Sound.recipe", "sound.MPQ", "Sound"},
      {"SOUND", "sound.MPQ", "SOUND"},
      {"sounds.txt", "sounds.mpq", "sounds"},
      {".hidden", ".hidden.mpq", ".hidden"},
      {"a.b.c", "a.b.mpq", "a.b"},
      {"/data/dir/", "dir.mpq", "dir"},
      {"/data/x.txt/.", "x.mpq", "x"},
      {"/data/..", "output.mpq", std::nullopt},
      {"/", "output.mpq", std::nullopt},
      {"", "output.mpq", std::nullopt},
      {"r\xff.txt", "r\xef\xbf\xbd.mpq", "r\xef\xbf\xbd"},
  };
  for (const auto& [recipe, output, stem] : cases) {
    EXPECT_EQ(default_output_name(recipe), output) << recipe;
    EXPECT_EQ(recipe_stem(recipe), stem) << recipe;
  }
}

}  // namespace
}  // namespace gf
