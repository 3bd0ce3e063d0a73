#pragma once
// Constants of the MPQ format shared by the reader and the writer.
#include <cstdint>

namespace gf {

// Block flags; both compression bits mean zlib sectors here.
inline constexpr std::uint32_t kMpqFlagImplode = 0x00000100;
inline constexpr std::uint32_t kMpqFlagCompress = 0x00000200;
inline constexpr std::uint32_t kMpqFlagEncrypted = 0x00010000;
inline constexpr std::uint32_t kMpqFlagSingleUnit = 0x01000000;
inline constexpr std::uint32_t kMpqFlagSectorCrc = 0x04000000;

inline constexpr std::uint32_t kMpqMagic = 0x1A51504D;
inline constexpr std::uint32_t kMpqFreeSlot = 0xFFFFFFFF;
inline constexpr std::uint32_t kMpqDeletedSlot = 0xFFFFFFFE;

}  // namespace gf
