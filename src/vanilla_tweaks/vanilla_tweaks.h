#pragma once
// The quality-of-life tweaks of the 1.12.1 client executable.
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "config/config.h"

namespace gf {

// Patches the executable's bytes in memory; the labels of the applied tweaks, in order.
Result<std::vector<std::string>> apply_vanilla_tweaks(std::vector<std::uint8_t>& exe, const Tweaks& tweaks);

}  // namespace gf
