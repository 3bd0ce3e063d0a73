#pragma once
// The two number forms that command-line options accept. Both refuse
// surrounding spaces, thousands separators and hexadecimal.
#include <cstdint>
#include <optional>
#include <string_view>

namespace gf {

// An optional sign, decimal digits with at most one point (at least one digit),
// an optional exponent; or inf, infinity, nan in any letter case with an
// optional sign. Converted to the nearest float.
std::optional<float> parse_decimal_number(std::string_view text);

// An optional sign and one or more decimal digits that fit a signed 32-bit integer.
std::optional<std::int32_t> parse_whole_number(std::string_view text);

}  // namespace gf
