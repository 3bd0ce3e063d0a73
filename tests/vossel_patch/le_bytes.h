#pragma once
// Little-endian field access for the tests, kept apart from the code under test.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gf::test {

inline void put_le(std::vector<std::uint8_t>& exe, std::size_t at, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) exe.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

inline std::uint32_t get_le(const std::vector<std::uint8_t>& exe, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) value |= std::uint32_t{exe.at(at + i)} << (8 * i);
  return value;
}

}  // namespace gf::test
