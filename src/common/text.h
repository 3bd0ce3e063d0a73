#pragma once
// Text helpers shared by every module: UTF-8 decoding and checking, trimming, ASCII case.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace gf {

// U+FFFD, which stands for bytes that are not UTF-8.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// One step of UTF-8 decoding: the code point at a position and how many bytes it takes.
// Bytes that do not form a valid shortest-form sequence give kReplacementCharacter; `length`
// then covers the lead byte and the continuation bytes that follow it within the sequence.
struct Utf8Step {
  char32_t code_point;
  std::size_t length;
  bool valid;
};
Utf8Step decode_utf8(std::string_view text, std::size_t pos);

bool is_valid_utf8(std::string_view text);

// `bytes` with every invalid sequence replaced by one U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// The display text of a path: invalid UTF-8 replaced by U+FFFD.
std::string path_display(const std::filesystem::path& path);

// The Unicode White_Space property.
bool is_unicode_space(char32_t code_point);

// True when every code point is Unicode white space (the empty text included).
bool is_unicode_blank(std::string_view text);

// Without leading and trailing Unicode white space; invalid bytes are not white space.
std::string_view trim_unicode_space(std::string_view text);

// Without leading and trailing bytes that are any of `chars`.
std::string_view trim_chars(std::string_view text, std::string_view chars);

// Without leading and trailing ASCII white space (space, tab, CR, LF, VT, FF).
inline std::string_view trim_ascii_space(std::string_view text) { return trim_chars(text, " \t\r\n\v\f"); }

char ascii_lower(char c);
std::string ascii_lower(std::string text);

// Equal when only the letter case of ASCII letters differs.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace gf
