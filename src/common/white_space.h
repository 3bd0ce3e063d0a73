#pragma once
#include <string_view>

namespace gf {

// `text` without the Unicode white space at both ends.
std::string_view trim_white_space(std::string_view text);

}  // namespace gf
