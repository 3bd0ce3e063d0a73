#include "cli/output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace gf {
namespace {

TEST(UsageText, HasItsExactSizeAndLineStructure) {
  EXPECT_EQ(kUsageText.size(), 3286u);
  EXPECT_EQ(std::ranges::count(kUsageText, '\n'), 59);
  EXPECT_EQ(std::ranges::count(kUsageText, '\r'), 0);
  EXPECT_TRUE(std::ranges::all_of(kUsageText, [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  EXPECT_TRUE(kUsageText.starts_with("Glimmerfen Launcher\n\nUSAGE:\n"));
  EXPECT_TRUE(kUsageText.ends_with("EXIT CODES:\n  0  success\n  1  error\n  2  invalid arguments\n"));
}

TEST(UsageText, KeepsTheIrregularAlignment) {
  const std::string text(kUsageText);
  for (const char* line : {
           "\n  glimmerfen-launcher                Open the graphical launcher\n",
           "\n  glimmerfen-launcher apply [OPTIONS]   Apply modifications headless (for testing)\n",
           "\n  glimmerfen-launcher restore [OPTIONS] Restore the game to its original version\n",
           "\n  --free-files-url <url>  Free-files manifest URL (free: tree for build mode)\n",
           "\n  --client-335 <path>   Data/ folder of the 3.3.5a client (for --source build)\n",
           "\n  --vanilla-no-sound-in-background          Disable the sound-in-background patch\n",
           "\n  --server-patch                            Apply the Vossel server patch to WoW.exe\n",
           "\n  --original <path>   ORIGINAL MPQ to source internal: files from (required)\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace gf
