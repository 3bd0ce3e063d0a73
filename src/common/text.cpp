/*
 * Decodes UTF-8 one step at a time with decode_utf8, and builds validation, lossy repair,
 * white-space tests and trimming on that single step. Because they share it, all of them agree on
 * where a sequence ends and what counts as invalid. The ASCII helpers work byte by byte and leave
 * every other byte as it is.
 */
#include "common/text.h"

#include <cstdint>

namespace gf {

// Expects pos < text.size(). Example: C3 A9 gives length 2 and cp 0x03, then (0x03 << 6) | 0x29 =
// 0xE9, which is valid since 0xE9 >= 0x80.
Utf8Step decode_utf8(std::string_view text, std::size_t pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char lead = p[pos];
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  char32_t cp = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07;
  }
  // A stray continuation byte or a lead above F7 leaves length at 0. A sequence cut off by the end
  // of the text also fails here.
  bool ok = length != 0 && pos + length <= text.size();
  for (std::size_t k = 1; ok && k < length; ++k) {
    if ((p[pos + k] & 0xC0) != 0x80) ok = false;
    else cp = (cp << 6) | (p[pos + k] & 0x3F);
  }
  if (ok) {
    // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8 either.
    static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 80 decodes to 0, which is below the two-byte minimum 0x80, so it is refused as overlong.
    ok = cp >= kShortest[length] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
  }
  if (ok) return {cp, length, true};
  // One replacement per invalid sequence: the lead byte and the continuation bytes after it.
  std::size_t skip = 1;
  while (skip < length && pos + skip < text.size() && (p[pos + skip] & 0xC0) == 0x80) ++skip;
  return {kReplacementCharacter, skip, false};
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Step step = decode_utf8(text, pos);
    if (!step.valid) return false;
    pos += step.length;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const Utf8Step step = decode_utf8(bytes, pos);
    // Each invalid step becomes one replacement, whatever its length; valid bytes are copied as
    // they stand.
    if (!step.valid) out += "\xEF\xBF\xBD";
    else out.append(bytes.substr(pos, step.length));
    pos += step.length;
  }
  return out;
}

std::string path_display(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

bool is_unicode_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

bool is_unicode_blank(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Step step = decode_utf8(text, pos);
    // An invalid step yields kReplacementCharacter, which is not white space, so any invalid byte
    // makes the text non-blank.
    if (!is_unicode_space(step.code_point)) return false;
    pos += step.length;
  }
  return true;
}

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool seen_other = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Step step = decode_utf8(text, pos);
    if (!is_unicode_space(step.code_point)) {
      // Example: for two spaces, "ab" and one space, begin becomes 2 and end 4, giving "ab".
      if (!seen_other) begin = pos;
      seen_other = true;
      end = pos + step.length;
    }
    pos += step.length;
  }
  return seen_other ? text.substr(begin, end - begin) : std::string_view{};
}

std::string_view trim_chars(std::string_view text, std::string_view chars) {
  const auto first = text.find_first_not_of(chars);
  if (first == std::string_view::npos) return {};
  // Empty text, or text made only of `chars`, has already returned empty, so find_last_not_of here
  // always finds a byte.
  return text.substr(first, text.find_last_not_of(chars) - first + 1);
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string text) {
  for (char& c : text) c = ascii_lower(c);
  return text;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace gf
