#pragma once
// Whether a file reads as a whole 32-bit PE executable: for a backup that is about to be
// trusted as the unpatched client.
#include <cstdint>
#include <span>

#include "common/result.h"

namespace gf {

// The headers parse (parse_pe_headers, with its texts) and every section's raw data lies
// inside the file; a file cut short fails with "not a valid PE executable (section data cut
// short)".
Status check_pe_executable(std::span<const std::uint8_t> exe);

}  // namespace gf
