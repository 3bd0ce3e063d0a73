#include "vossel_patch/pe_io.h"

namespace gf {
namespace {

constexpr const char* kBadOffset = "bad PE header offset";

// True when `width` bytes from `offset` lie inside a buffer of `size` bytes; written so that
// no addition can overflow.
bool fits(std::size_t size, std::size_t offset, std::size_t width) { return offset <= size && width <= size - offset; }

template <class T>
Result<T> read_le(std::span<const std::uint8_t> exe, std::size_t offset) {
  if (!fits(exe.size(), offset, sizeof(T))) return fail(kBadOffset);
  T value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>(value | (T{exe[offset + i]} << (8 * i)));
  return value;
}

template <class T>
Status write_le(std::vector<std::uint8_t>& exe, std::size_t offset, T value) {
  if (!fits(exe.size(), offset, sizeof(T))) return fail(kBadOffset);
  for (std::size_t i = 0; i < sizeof(T); ++i) exe[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return {};
}

}  // namespace

Status pe_check_range(std::span<const std::uint8_t> exe, std::size_t offset, std::size_t width) {
  if (!fits(exe.size(), offset, width)) return fail(kBadOffset);
  return {};
}

Result<std::uint16_t> pe_read_u16(std::span<const std::uint8_t> exe, std::size_t offset) {
  return read_le<std::uint16_t>(exe, offset);
}

Result<std::uint32_t> pe_read_u32(std::span<const std::uint8_t> exe, std::size_t offset) {
  return read_le<std::uint32_t>(exe, offset);
}

Status pe_write_u16(std::vector<std::uint8_t>& exe, std::size_t offset, std::uint16_t value) {
  return write_le(exe, offset, value);
}

Status pe_write_u32(std::vector<std::uint8_t>& exe, std::size_t offset, std::uint32_t value) {
  return write_le(exe, offset, value);
}

Status pe_zero_u16(std::vector<std::uint8_t>& exe, std::size_t offset) { return write_le(exe, offset, std::uint16_t{0}); }

}  // namespace gf
