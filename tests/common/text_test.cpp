#include "common/text.h"

#include <gtest/gtest.h>

#include <string>

namespace gf {
namespace {

TEST(LossyUtf8, ReplacesInvalidSequences) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xC3", "\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD"},  // a surrogate is not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(lossy_utf8(c.in), c.out) << c.in;
}

TEST(Utf8Check, AgreesWithTheLossyDecoder) {
  // Overlong forms, surrogates, values past U+10FFFF, cut and stray bytes are all invalid;
  // a real U+FFFD in the text is valid.
  for (const std::string text : {"", "plain", "caf\xC3\xA9", "\xEF\xBF\xBD", "\xF0\x9F\x98\x80", "\xC0\x80",
                                 "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80", "a\xFF"}) {
    EXPECT_EQ(is_valid_utf8(text), lossy_utf8(text) == text) << text;
  }
  EXPECT_TRUE(is_valid_utf8("\xEF\xBF\xBD"));
  EXPECT_FALSE(is_valid_utf8("\xC0\x80"));
}

TEST(Trim, EachTrimTakesOnlyWhatItsNameSays) {
  struct Case {
    std::string in, unicode, ascii;
  } cases[] = {
      {"", "", ""},
      {" \t\r\n\v\f", "", ""},
      {"  a b  ", "a b", "a b"},
      {"\xC2\xA0x\xE3\x80\x80", "x", "\xC2\xA0x\xE3\x80\x80"},  // NO-BREAK SPACE, IDEOGRAPHIC SPACE
      {"\xFF x \xFF", "\xFF x \xFF", "\xFF x \xFF"},                 // invalid bytes are not space
      {" \xE2\x80\xA8x\xC2\x85", "x", "\xE2\x80\xA8x\xC2\x85"},    // LINE SEPARATOR, NEL
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_unicode_space(c.in), c.unicode) << c.in;
    EXPECT_EQ(trim_ascii_space(c.in), c.ascii) << c.in;
    EXPECT_EQ(is_unicode_blank(c.in), c.unicode.empty()) << c.in;
  }
  EXPECT_EQ(trim_chars("\v x \r\n", " \r\n"), "\v x");
}

TEST(AsciiCase, OnlyAsciiLettersChange) {
  EXPECT_EQ(ascii_lower(std::string("WoW.EXE \xC3\x84")), "wow.exe \xC3\x84");
  EXPECT_TRUE(equals_ignoring_ascii_case("Data/SOUND.mpq", "data/sound.MPQ"));
  EXPECT_FALSE(equals_ignoring_ascii_case("\xC3\x84", "\xC3\xA4"));
  EXPECT_FALSE(equals_ignoring_ascii_case("abc", "abcd"));
}

}  // namespace
}  // namespace gf
