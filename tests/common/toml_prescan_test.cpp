/*
 * Tests safe_for_toml_reader, a prescan that decides whether a TOML text may go to the reader. The
 * first table marks where a non-ASCII byte matters: in bare keys, bare values, table names and
 * after a string has ended it makes the text unsafe, but not inside comments, quoted keys or
 * strings. The scan must therefore follow strings, escapes and multi-line delimiters as TOML does.
 * The second test has the scan refuse nesting deeper than kMaxTomlNesting, counted from the table
 * header down through dotted keys, arrays and inline tables.
 */
#include "common/toml_prescan.h"

#include <gtest/gtest.h>

#include <string>

namespace gf {
namespace {

// found is true when the text holds a non-ASCII byte at a place the scan must catch, so the
// expected result of the check is its negation.
struct ScanCase {
  const char* what;
  const char* text;
  bool found;
};

// "ﻋ" (U+FECB, the bytes EF BB 8B) is the letter that sends the reader into undefined behaviour.
const ScanCase kScans[] = {
    {"ASCII only", "a = 1\n[t]\nb = 'x' # c\n", false},
    {"bare key", "a\xef\xbb\x8b = 1\n", true},
    {"bare value", "a = ﻋ\n", true},
    {"table name", "[seção]\n", true},
    {"no final newline", "ﻋ", true},
    {"byte order mark at the start", "\xEF\xBB\xBF" "a = 1\n", false},
    {"byte order mark and a letter at the start", "\xEF\xBB\xBF" "ﻋ = 1\n", true},
    {"byte order mark after the start", "a = 1\n\xEF\xBB\xBF", true},
    {"comment", "# ﻋ\na = 1 # ﻋ", false},
    {"after a comment", "# x\nﻋ = 1\n", true},
    {"basic string and quoted key", "\"ﻋ\" = \"ﻋ\"\n", false},
    {"literal string and quoted key", "'ﻋ' = 'ﻋ'\n", false},
    {"after a basic string", "a = \"x\" ﻋ\n", true},
    {"escaped quote inside a basic string", "a = \"\\\" ﻋ\"\n", false},
    {"after a basic string ending in an escaped backslash", "a = \"\\\\\" ﻋ\n", true},
    {"after a literal string ending in a backslash", "a = 'C:\\' ﻋ\n", true},
    {"a quote of the other kind inside a string", "a = \"'\" ﻋ\nb = '\"' ﻋ\n", true},
    {"multi-line basic string", "a = \"\"\"\nﻋ \" \"\" \\\"\"\" ﻋ\n\"\"\"\n", false},
    {"after a multi-line basic string", "a = \"\"\"\nx\"\"\" ﻋ\n", true},
    {"multi-line literal string", "a = '''\nﻋ ' '' \\'''\n", false},
    {"after a multi-line literal string", "a = '''\\''' ﻋ\n", true},
    {"two quotes before the closing delimiter", "a = \"\"\"x\"\"\"\"\" ﻋ\n", true},
    {"one quote before the closing delimiter", "a = '''x'''' ﻋ\n", true},
    {"empty strings", "a = \"\" ﻋ\n", true},
    {"unterminated basic string ends at the line", "a = \"x\nﻋ = 1\n", true},
    {"unterminated multi-line string runs to the end", "a = \"\"\"x\nﻋ = 1\n", false},
    {"escape of a non-ASCII letter in a multi-line basic string", "a = \"\"\"\\ç\"\"\"\n", true},
    {"escape of a non-ASCII letter in a one-line basic string", "a = \"\\ç\"\n", false},
    {"first letter after a line-ending backslash", "a = \"\"\"x\\\n   ç\"\"\"\n", true},
    {"first letter after a line-ending backslash and blank lines", "a = \"\"\"x\\ \t\r\n\n\tﻋ\"\"\"\n", true},
    {"after the first letter behind a line-ending backslash", "a = \"\"\"x\\\n y ç\"\"\"\n", false},
    {"backslash and blanks before a letter on the same line", "a = \"\"\"x\\  ç\"\"\"\n", true},
    {"line-ending backslash in a literal string", "a = '''x\\\nç'''\n", false},
    {"strings wherever a key or a value begins",
     "[\"ç\".'ü']\na = [1, \"ç\",\n  # x\n  'ç']\nb = {c = \"ç\", d.\"ü\" = 1}\n\t \"ç\"\t=\t'ç'\r\n'ç' = 1", false},
    {"a quote inside a number is no string", "a = 12\"ç\"\n", true},
    {"a quote after a string is no string", "a = \"x\"\"ç\"\n", true},
    {"a quote inside a bare key is no string", "a'ç' = 1\n", true},
    {"an unquoted value runs on through brackets and quotes", "a= 0$S{M[[['ﻋ'\n", true},
    {"an unquoted value runs on through an equals sign", "a = 0='ç'\n", true},
    {"a letter right after a string value", "a = \"x\"ç\n", true},
    {"a letter after a date and time with a space", "a = 1979-05-27 07:32:00ç\n", true},
    {"strings without blanks around them", "a='ç'\nb={c='ç',d.'ü'=[\"ç\",'ü']}\n[[t]]\n'ç'=1\n", false},
};

// A byte order mark is allowed only at the very start. An unterminated one-line basic string ends
// at its line, while an unterminated multi-line one runs to the end of the text.
TEST(TomlAsciiCheck, FindsNonAsciiWhereTheReaderTestsForWhiteSpace) {
  // An escaped non-ASCII letter is unsafe in a multi-line basic string but not in a one-line one,
  // and so is the first letter after a line-ending backslash there, even past blank lines. A quote
  // inside a number, a bare key or right after a string opens no string.
  for (const auto& c : kScans) EXPECT_EQ(safe_for_toml_reader(c.text), !c.found) << c.what;
}

// `count` copies of `part`.
std::string times(std::size_t count, std::string_view part) {
  // Appends part count times; a count of 0 gives an empty string.
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += part;
  return text;
}

// A dotted key of `segments` segments.
std::string dotted(std::size_t segments) { return times(segments - 1, "a.") + "z"; }

TEST(TomlPreScan, RefusesNestingBeyondTheCap) {
  // Depth is the current header's segments plus each dotted-key segment, array bracket and inline
  // table below it. "[" + dotted(kCap - 3) + "]" with a key of 3 segments is exactly kCap and
  // passes, and a key of 4 fails. For "a = " with kCap - 1 brackets, the key a is one level and
  // each bracket adds one, giving kCap.
  constexpr std::size_t kCap = kMaxTomlNesting;
  struct Case {
    std::string what;
    std::string text;
    bool safe;
  };
  // Siblings do not add up: depth falls back as each bracket or brace closes, between entries side
  // by side, on each new key line, and at each header, which starts again from the root.
  const Case cases[] = {
      {"dotted key at the cap", dotted(kCap) + " = 1\n", true},
      {"dotted key beyond the cap", dotted(kCap + 1) + " = 1\n", false},
      {"quoted segments count alike", times(kCap, "'q'.") + "\"z\" = 1\n", false},
      {"table header at the cap", "[" + dotted(kCap) + "]\n", true},
      {"table header beyond the cap", "[" + dotted(kCap + 1) + "]\n", false},
      {"array of tables header beyond the cap", "[[" + dotted(kCap + 1) + "]]\n", false},
      {"header and key together at the cap", "[" + dotted(kCap - 3) + "]\n" + dotted(3) + " = 1\n", true},
      {"header and key together beyond the cap", "[" + dotted(kCap - 3) + "]\n" + dotted(4) + " = 1\n", false},
      {"a later header starts again from the root",
       "[" + dotted(kCap - 1) + "]\n[" + dotted(kCap - 1) + "]\nz = 1\n", true},
      {"keys on their own lines do not add up", times(3, dotted(kCap) + " = 1\n"), true},
      {"nested arrays at the cap", "a = " + times(kCap - 1, "[") + times(kCap - 1, "]") + "\n", true},
      {"nested arrays beyond the cap", "a = " + times(kCap, "[") + times(kCap, "]") + "\n", false},
      {"arrays spanning lines", "a = " + times(kCap, "[\n") + times(kCap, "]\n"), false},
      {"nested inline tables beyond the cap", times(kCap, "a = {") + "b = 1" + times(kCap, "}") + "\n", false},
      {"dotted key inside an inline table beyond the cap", "a = {" + dotted(kCap) + " = 1}\n", false},
      {"dotted key inside an inline table at the cap", "a = {" + dotted(kCap - 1) + " = 1}\n", true},
      {"entries side by side in an inline table",
       "a = {" + times(kCap, dotted(kCap - 1) + " = 1, ") + "z = 1}\n", true},
      {"elements side by side in an array", "a = [" + times(kCap, "[[1]], ") + "[]]\n", true},
      {"tables inside an array beyond the cap", "a = [{" + dotted(kCap - 1) + " = 1}]\n", false},
  };
  // Each text must give exactly the expected verdict, so a scan that refuses too early fails here
  // as well as one that lets too much through.
  for (const Case& c : cases) EXPECT_EQ(safe_for_toml_reader(c.text), c.safe) << c.what;
}

}  // namespace
}  // namespace gf
