/*
 * Binds the shared range check and byte writer to the Vanilla Tweaks' own failure text, so every
 * tweak that does not fit reports the size it needed and the executable's size.
 */
#include "vanilla_tweaks/patch_range.h"

#include <string>

#include "common/byte_patch.h"

namespace gf {
namespace {

std::string tweak_too_small(std::uint64_t needed, std::uint64_t got) {
  return "WoW.exe is too small to patch (needs at least " + std::to_string(needed) + " bytes, got " +
         std::to_string(got) + "). This is not a valid 1.12.1 client executable.";
}

}  // namespace

// Only checks the range, for tweaks that write the buffer themselves.
Status check_patch_range(std::size_t length, std::uint64_t offset, std::uint64_t count) {
  return check_range(length, offset, count, tweak_too_small);
}

Status write_tweak_bytes(std::vector<std::uint8_t>& exe, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  return write_bytes_at(exe, offset, bytes, tweak_too_small);
}

}  // namespace gf
