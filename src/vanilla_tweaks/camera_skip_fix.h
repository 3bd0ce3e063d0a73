#pragma once
// The camera skip fix: five blocks of client code, each checked and written in turn.
#include <cstdint>
#include <vector>

#include "common/result.h"

namespace gf {

// Stops at the first block that does not fit; the blocks before it stay written.
Status apply_camera_skip_fix(std::vector<std::uint8_t>& exe);

}  // namespace gf
