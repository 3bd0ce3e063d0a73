#pragma once
// Range-checked changes of a file held in memory, as both patchers make them at fixed offsets.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace gf {

// The failure text for a change that needs `needed` bytes in a buffer of `got` bytes.
using TooSmallText = std::string (*)(std::uint64_t needed, std::uint64_t got);

// True when [offset, offset + count) lies inside a buffer of `size` bytes.
bool range_fits(std::size_t size, std::uint64_t offset, std::uint64_t count);

// Succeeds when the range fits; otherwise fails with too_small(offset + count, size), the end
// saturated at the largest 64-bit value.
Status check_range(std::size_t size, std::uint64_t offset, std::uint64_t count, TooSmallText too_small);

// Copies `bytes` to `offset` after check_range.
Status write_bytes_at(std::vector<std::uint8_t>& buffer, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                      TooSmallText too_small);

}  // namespace gf
