#pragma once
// A lexical look at TOML text before the TOML reader sees it.
#include <string_view>

namespace gf {

// True when a byte above 0x7F stands outside every string and comment. TOML allows such bytes
// only there (bare keys, values and white space are ASCII), so the text cannot be a document;
// the reader in use misbehaves on some of them instead of reporting an error.
bool has_non_ascii_outside_strings(std::string_view text);

}  // namespace gf
