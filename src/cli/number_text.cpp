#include "cli/number_text.h"

#include <charconv>
#include <cstdlib>
#include <string>

#include "common/text.h"

namespace gf {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view without_sign(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  return text;
}

bool is_special_word(std::string_view unsigned_text) {
  return equals_ignoring_ascii_case(unsigned_text, "inf") || equals_ignoring_ascii_case(unsigned_text, "infinity") ||
         equals_ignoring_ascii_case(unsigned_text, "nan");
}

// Digits with at most one point among them, then an optional exponent.
bool is_plain_decimal(std::string_view text) {
  std::size_t i = 0;
  std::size_t digits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (is_digit(text[i])) {
      ++digits;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (i == text.size()) return true;
  if (text[i] != 'e' && text[i] != 'E') return false;
  const std::string_view exponent = without_sign(text.substr(i + 1));
  if (exponent.empty()) return false;
  for (char c : exponent) {
    if (!is_digit(c)) return false;
  }
  return true;
}

}  // namespace

std::optional<float> parse_decimal_number(std::string_view text) {
  const std::string_view unsigned_text = without_sign(text);
  if (!is_special_word(unsigned_text) && !is_plain_decimal(unsigned_text)) return std::nullopt;
  // The text is known to be well formed here, so strtof's wider grammar
  // (hexadecimal, "nan(...)", leading spaces) never comes into play. It rounds
  // to nearest and gives infinity or zero past the float range.
  const std::string terminated(text);
  return std::strtof(terminated.c_str(), nullptr);
}

std::optional<std::int32_t> parse_whole_number(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  const std::string_view digits = without_sign(text);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (!is_digit(c)) return std::nullopt;
  }
  // from_chars takes a leading '-' but not '+'.
  const std::string_view number = negative ? text : digits;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc{} || end != number.data() + number.size()) return std::nullopt;
  return value;
}

}  // namespace gf
