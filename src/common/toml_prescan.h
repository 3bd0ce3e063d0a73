#pragma once
// A lexical look at TOML text before the TOML reader sees it.
#include <string_view>

namespace gf {

// False when a byte above 0x7F stands where the TOML reader tests the letter for being white
// space, which for many letters (the reader's table of them has holes: "á", "ç", "ﻋ") is
// undefined behaviour inside the reader instead of an error. Those places are: outside every
// string and comment, where TOML allows no such byte anyway; right after a backslash in a
// multi-line basic string; and first after the white space that a line-ending backslash skips.
// A byte order mark that opens the text is no such byte: the reader skips it. A text that is
// not safe is to be treated as one that does not parse.
bool safe_for_toml_reader(std::string_view text);

}  // namespace gf
