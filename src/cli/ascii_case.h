#pragma once
#include <string_view>

namespace gf {

// Equal when only the letter case of ASCII letters differs.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace gf
