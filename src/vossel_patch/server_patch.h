#pragma once
// The server patch of the 1.12.1 client executable.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace gf {

// Patches the executable's bytes in memory; the labels applied, in order.
Result<std::vector<std::string>> apply_server_patch(std::vector<std::uint8_t>& exe, std::string_view version);

}  // namespace gf
