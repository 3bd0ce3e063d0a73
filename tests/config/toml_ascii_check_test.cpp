/*
 * Checks has_non_ascii_outside_strings, which reports whether TOML text holds a byte above ASCII
 * outside string literals and comments. The cases walk through each string form and where it ends:
 * escaped quotes and backslashes, quotes of the other kind, extra quotes before a closing triple,
 * and unterminated strings. An unterminated basic string ends at the line, while a multi-line one
 * runs to the end of the text.
 */
#include "config/toml_ascii_check.h"

#include <gtest/gtest.h>

namespace gf {
namespace {

// found is the expected return for text, and what labels a failure.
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
};

TEST(TomlAsciiCheck, FindsNonAsciiOnlyOutsideStringsAndComments) {
  for (const auto& c : kScans) EXPECT_EQ(has_non_ascii_outside_strings(c.text), c.found) << c.what;
}

}  // namespace
}  // namespace gf
