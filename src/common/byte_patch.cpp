/*
 * Checks and makes writes into byte buffers at given offsets, reporting an overrun through the
 * caller's own text function.
 */
#include "common/byte_patch.h"

#include <algorithm>
#include <limits>

namespace gf {

bool range_fits(std::size_t size, std::uint64_t offset, std::uint64_t count) {
  // offset is compared first so that size - offset cannot wrap below zero.
  return offset <= size && count <= size - offset;
}

Status check_range(std::size_t size, std::uint64_t offset, std::uint64_t count, TooSmallText too_small) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  if (range_fits(size, offset, count)) return {};
  // The end is saturated: offset 2^64 - 2 with count 5 reports the largest value rather than a
  // wrapped 3.
  return fail(too_small(count > kMax - offset ? kMax : offset + count, size));
}

Status write_bytes_at(std::vector<std::uint8_t>& buffer, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                      TooSmallText too_small) {
  if (auto ok = check_range(buffer.size(), offset, bytes.size(), too_small); !ok) return ok;
  std::ranges::copy(bytes, buffer.begin() + static_cast<std::ptrdiff_t>(offset));
  return {};
}

}  // namespace gf
