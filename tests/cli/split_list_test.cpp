/*
 * Tests cli_split_list_next, which takes one comma-separated item off the front of a string_view
 * passed by reference and returns nullopt once nothing is left. all_items drains a value item by
 * item, so the table compares whole lists, and a separate test checks how far each single call
 * moves the view.
 */
#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace gf {
namespace {

// Drains the list; afterwards the view must be empty, so the last call has also consumed any
// trailing commas and blanks.
std::vector<std::string> all_items(std::string_view value) {
  std::vector<std::string> items;
  while (auto item = cli_split_list_next(value)) items.push_back(*item);
  EXPECT_TRUE(value.empty());
  return items;
}

struct SplitCase {
  std::string_view value;
  std::vector<std::string> items;
};

// Items are trimmed of ASCII and Unicode white space and empty pieces are dropped, but duplicates
// and order stay as given.
TEST(SplitList, SplitsAtCommasTrimsAndSkipsEmptyPieces) {
  const SplitCase cases[] = {
      {"", {}},
      {",,,", {}},
      {" , \t ,", {}},
      {"a", {"a"}},
      {"nampower.dll , dxvk.conf,,", {"nampower.dll", "dxvk.conf"}},
      {",a,,b,", {"a", "b"}},
      {"a,a", {"a", "a"}},
      {"b,a", {"b", "a"}},
      {"  in side  ", {"in side"}},
      {"\ta\n,\r\vb\f", {"a", "b"}},
      // Unicode white space: no-break space, ideographic space, line separator, next line.
      {"\u00A0a\u3000,\u2028b\u0085", {"a", "b"}},
      {"\u00A0,\u2003", {}},
      // Not white space: zero-width space stays part of the item.
      {"\u200Ba", {"\u200Ba"}},
      {"\u00E9t\u00E9", {"\u00E9t\u00E9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value));
    EXPECT_EQ(all_items(c.value), c.items);
  }
}

TEST(SplitList, AdvancesOneItemAtATime) {
  std::string_view rest = " x ,y";
  EXPECT_EQ(cli_split_list_next(rest), "x");
  EXPECT_EQ(rest, "y");
  EXPECT_EQ(cli_split_list_next(rest), "y");
  EXPECT_EQ(cli_split_list_next(rest), std::nullopt);
}

// Bytes that are not valid UTF-8 stay in the item and are not taken for space, so only the ASCII
// blanks around them go.
TEST(SplitList, InvalidUtf8IsKeptAsBytesAndNotTrimmed) {
  EXPECT_EQ(all_items(" \xFF , a\xC3"), (std::vector<std::string>{"\xFF", "a\xC3"}));
}

}  // namespace
}  // namespace gf
