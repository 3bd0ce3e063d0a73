#pragma once
// Block-table flags of the MPQ format that decide how a block is stored.
#include <cstdint>

#include "mpq/mpq_crypt.h"

namespace gf {

inline constexpr std::uint32_t kMpqFlagImplode = 0x00000100;  // stored like kMpqFlagCompress
inline constexpr std::uint32_t kMpqFlagCompress = 0x00000200;
inline constexpr std::uint32_t kMpqFlagEncrypted = 0x00010000;
// kMpqFlagFixKey (0x00020000, key adjust) lives beside the key derivations in mpq_crypt.h.
inline constexpr std::uint32_t kMpqFlagSingleUnit = 0x01000000;
inline constexpr std::uint32_t kMpqFlagSectorChecksums = 0x04000000;

inline bool mpq_flags_compressed(std::uint32_t flags) {
  return (flags & (kMpqFlagImplode | kMpqFlagCompress)) != 0;
}

}  // namespace gf
