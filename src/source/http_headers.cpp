/*
 * Splits raw header lines into a name and a trimmed value, and reads a byte count from the first
 * Content-Length field. parse_content_length matches that name in any letter case, refuses a value
 * with control or non-ASCII bytes, and then hands it to parse_decimal_u64.
 */
#include "source/http_headers.h"

#include <charconv>
#include <strings.h>

#include "common/text.h"

namespace gf {
namespace {

// The white space around a header value, with the line end that may be left on it.
constexpr std::string_view kOptionalWhiteSpace = " \t\r\n";

bool is_header_value_text(std::string_view value) {
  for (unsigned char c : value) {
    // A tab is the one byte below 0x20 allowed, so "12\x01" is refused here.
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

std::optional<std::uint64_t> parse_decimal_u64(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number past 64 bits, such as "18446744073709551616", comes back out of range and gives
  // nothing.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::pair<std::string, std::string>> split_header_line(std::string_view line) {
  const auto colon = line.find(':');
  // A colon at position 0 would give an empty name, as in ": x", so such a line is refused.
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  return std::pair<std::string, std::string>(std::string(line.substr(0, colon)),
                                             std::string(trim_chars(line.substr(colon + 1), kOptionalWhiteSpace)));
}

std::optional<std::uint64_t> parse_content_length(const HttpHeaders& headers) {
  for (const auto& [name, value] : headers) {
    // Only the first matching field counts; a later duplicate is never looked at.
    if (name.size() != 14 || ::strncasecmp(name.c_str(), "content-length", 14) != 0) continue;
    if (!is_header_value_text(value)) return std::nullopt;
    return parse_decimal_u64(value);
  }
  return std::nullopt;
}

}  // namespace gf
