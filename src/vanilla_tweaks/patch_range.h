#pragma once
// The size check made before every change of the Vanilla Tweaks.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/result.h"

namespace gf {

// Succeeds when offset + count <= length; otherwise names offset + count and the length.
Status check_patch_range(std::size_t length, std::uint64_t offset, std::uint64_t count);

// Copies `bytes` to `offset` after check_patch_range.
Status write_tweak_bytes(std::vector<std::uint8_t>& exe, std::uint64_t offset, std::span<const std::uint8_t> bytes);

}  // namespace gf
