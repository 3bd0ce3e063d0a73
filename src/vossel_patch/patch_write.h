#pragma once
// Range-checked writes of the server patch at fixed file offsets of the client executable.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace gf {

// The failure of a server-patch step that needs `needed` bytes in a file of `got` bytes.
std::string server_patch_too_small(std::uint64_t needed, std::uint64_t got);

// Copies `bytes` to `offset` when offset + length fits in the buffer.
Status write_patch_bytes(std::vector<std::uint8_t>& exe, std::uint64_t offset, std::span<const std::uint8_t> bytes);

// Copies `text` and one zero byte after it to `offset` when both fit in the buffer.
Status write_patch_cstring(std::vector<std::uint8_t>& exe, std::uint64_t offset, std::string_view text);

}  // namespace gf
