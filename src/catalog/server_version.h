#pragma once
// The Glimmerfen server's version: the only one the window and the command line offer and
// accept, the folder that holds the versioned catalog files in a source, and the key of its
// server patch.
#include <string_view>

namespace gf {

inline constexpr std::string_view kServerVersion = "1172";

}  // namespace gf
