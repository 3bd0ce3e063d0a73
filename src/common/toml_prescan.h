#pragma once
// A lexical look at TOML text before the TOML reader sees it.
#include <cstddef>
#include <string_view>

namespace gf {

// The deepest nesting of tables and arrays that a text may reach: the segments of a table
// header, the segments of a dotted key below it, and each inline table or array a value opens.
// The reader walks such nesting by recursion, so a long enough dotted key overflows the stack;
// the program's own files nest two levels deep.
inline constexpr std::size_t kMaxTomlNesting = 128;

// False when a byte above 0x7F stands where the TOML reader tests the letter for being white
// space, which for many letters (the reader's table of them has holes: "á", "ç", "ﻋ") is
// undefined behaviour inside the reader instead of an error. Those places are: outside every
// string and comment, where TOML allows no such byte anyway; right after a backslash in a
// multi-line basic string; and first after the white space that a line-ending backslash skips.
// A byte order mark that opens the text is no such byte: the reader skips it. False too when
// the text nests deeper than kMaxTomlNesting. A text that is not safe is to be treated as one
// that does not parse.
bool safe_for_toml_reader(std::string_view text);

}  // namespace gf
