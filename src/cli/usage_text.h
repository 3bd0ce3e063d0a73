#pragma once
// The command line's whole vocabulary, printed on request and after argument errors.
#include <string_view>

namespace gf {

// 59 lines, each ending with a line feed.
extern const std::string_view kUsageText;

}  // namespace gf
