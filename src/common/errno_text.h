#pragma once
// The operating system's own text for an errno value, as every error message ends with.
#include <string>
#include <system_error>

namespace gf {

inline std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

}  // namespace gf
