/*
 * Tests the layout of kUsageText, the help text: plain ASCII with line feeds only, a fixed title
 * and a fixed closing exit-code section, and between them headed sections of indented entries. The
 * second test pins particular entry lines with their uneven column gaps, so any change to the
 * spacing in the text shows up here.
 */
#include "cli/output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gf {
namespace {

TEST(UsageText, IsPlainTextInHeadedSectionsOfIndentedLines) {
  // No carriage return, tab or byte at or above 0x80 may appear anywhere in the text.
  EXPECT_EQ(std::ranges::count(kUsageText, '\r'), 0);
  EXPECT_EQ(std::ranges::count(kUsageText, '\t'), 0);
  EXPECT_TRUE(std::ranges::all_of(kUsageText, [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  EXPECT_TRUE(kUsageText.starts_with("Glimmerfen Launcher\n\nUSAGE:\n"));
  EXPECT_TRUE(kUsageText.ends_with("EXIT CODES:\n  0  success\n  1  error\n  2  invalid arguments\n"));

  // After the title every line is blank, a heading ending in ':' right after a blank line,
  // or an entry indented by two spaces; none ends in a space.
  std::vector<std::string_view> headings;
  // The text is walked one line at a time: rest shrinks past each line feed and previous keeps the
  // line before, which the heading and entry rules need.
  std::string_view rest = kUsageText;
  std::string_view previous = "";
  bool first = true;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    // Every line, the last included, must end in a line feed; otherwise find returns npos and the
    // walk cannot split off the final fragment.
    ASSERT_NE(end, std::string_view::npos) << "the last line has no line feed";
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    EXPECT_FALSE(line.ends_with(' ')) << line;
    // The title line and blank lines are not checked; exchange clears first once the title has
    // been passed.
    if (std::exchange(first, false) || line.empty()) {
      previous = line;
      continue;
    }
    if (line.starts_with("  ")) {
      // The indent must be exactly two spaces, so a third space at index 2 fails the entry.
      EXPECT_NE(line[2], ' ') << line;
      EXPECT_FALSE(previous.empty()) << "an entry follows a blank line: " << line;
    } else {
      EXPECT_TRUE(line.ends_with(':')) << line;
      EXPECT_TRUE(previous.empty()) << "a heading follows a non-blank line: " << line;
      headings.push_back(line);
    }
    previous = line;
  }
  // The section headings must appear in this order, so a new or renamed section has to be listed
  // here.
  EXPECT_EQ(headings, (std::vector<std::string_view>{
                          "USAGE:",
                          "OPTIONS (apply):",
                          "VANILLA TWEAKS (apply, default: disabled in CLI mode):",
                          "SERVER PATCH (apply, default: disabled in CLI mode):",
                          "OPTIONS (restore):",
                          "OPTIONS (build-mpq):",
                          "EXIT CODES:",
                      }));
}

// Each line is searched with a line feed on both sides, so it has to match a whole line, inner
// spacing included.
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
