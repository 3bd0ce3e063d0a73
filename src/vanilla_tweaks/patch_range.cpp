#include "vanilla_tweaks/patch_range.h"

#include <algorithm>
#include <string>

namespace gf {

Status check_patch_range(std::size_t length, std::uint64_t offset, std::uint64_t count) {
  if (offset <= length && count <= length - offset) return {};
  return fail("WoW.exe is too small to patch (needs at least " + std::to_string(offset + count) + " bytes, got " +
              std::to_string(length) + "). This is not a valid 1.12.1 client executable.");
}

Status write_tweak_bytes(std::vector<std::uint8_t>& exe, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (auto ok = check_patch_range(exe.size(), offset, bytes.size()); !ok) return ok;
  std::ranges::copy(bytes, exe.begin() + static_cast<std::ptrdiff_t>(offset));
  return {};
}

}  // namespace gf
