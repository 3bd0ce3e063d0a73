/*
 * Server-patch writers that refuse any write not wholly inside the executable and report it
 * through server_patch_too_small, which names the size needed and the size found.
 */
#include "vossel_patch/patch_write.h"

#include <algorithm>

#include "common/byte_patch.h"

namespace gf {

std::string server_patch_too_small(std::uint64_t needed, std::uint64_t got) {
  return "WoW.exe is too small to apply the server patch (needs at least " + std::to_string(needed) + " bytes, got " +
         std::to_string(got) + "). This is not a valid 1.12.1 client executable.";
}

Status write_patch_bytes(std::vector<std::uint8_t>& exe, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  return write_bytes_at(exe, offset, bytes, server_patch_too_small);
}

Status write_patch_cstring(std::vector<std::uint8_t>& exe, std::uint64_t offset, std::string_view text) {
  // One extra byte is counted for the zero byte, in 64 bits; for example, "abc" at offset 10 needs
  // a file of at least 14 bytes.
  if (auto ok = check_range(exe.size(), offset, std::uint64_t{text.size()} + 1, server_patch_too_small); !ok) return ok;
  auto at = exe.begin() + static_cast<std::ptrdiff_t>(offset);
  // copy returns the position just after the text, which is where the zero byte goes.
  at = std::copy(text.begin(), text.end(), at);
  *at = 0;
  return {};
}

}  // namespace gf
