#pragma once
// Little-endian integers written into byte lists, as every field of an MPQ archive is.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gf {

inline void store_le16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void store_le32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void append_le32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  const std::size_t at = out.size();
  out.resize(at + 4);
  store_le32(out.data() + at, value);
}

}  // namespace gf
