#include "vossel_patch/patch_write.h"

#include <algorithm>
#include <limits>

namespace gf {
namespace {

// Checks that [offset, offset + length) lies inside the buffer; the figure named on failure is
// the end that was checked.
Status check_range(std::size_t size, std::uint64_t offset, std::uint64_t length) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  if (offset <= size && length <= size - offset) return {};
  return fail(server_patch_too_small(length > kMax - offset ? kMax : offset + length, size));
}

}  // namespace

std::string server_patch_too_small(std::uint64_t needed, std::uint64_t got) {
  return "WoW.exe is too small to apply the server patch (needs at least " + std::to_string(needed) + " bytes, got " +
         std::to_string(got) + "). This is not a valid 1.12.1 client executable.";
}

Status write_patch_bytes(std::vector<std::uint8_t>& exe, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (auto ok = check_range(exe.size(), offset, bytes.size()); !ok) return ok;
  std::copy(bytes.begin(), bytes.end(), exe.begin() + static_cast<std::ptrdiff_t>(offset));
  return {};
}

Status write_patch_cstring(std::vector<std::uint8_t>& exe, std::uint64_t offset, std::string_view text) {
  if (auto ok = check_range(exe.size(), offset, std::uint64_t{text.size()} + 1); !ok) return ok;
  auto at = exe.begin() + static_cast<std::ptrdiff_t>(offset);
  at = std::copy(text.begin(), text.end(), at);
  *at = 0;
  return {};
}

}  // namespace gf
