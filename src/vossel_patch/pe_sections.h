#pragma once
// Appending the ".tdata" section, the room for the server patch's new code.
#include <cstdint>
#include <vector>

#include "common/result.h"

namespace gf {

// Size of the ".tdata" section in memory and on disk before rounding to the alignments.
inline constexpr std::uint32_t kTdataSize = 0x20000;
// Initialised data, executable, readable, writable.
inline constexpr std::uint32_t kTdataCharacteristics = 0xE0000040;

// Appends ".tdata" behind the last section unless the executable already has one. When the
// headers have no room for another section header, one file alignment of zero bytes is inserted
// after the section table first. The buffer ends right after the new section's raw data.
Status add_tdata_section(std::vector<std::uint8_t>& exe);

}  // namespace gf
