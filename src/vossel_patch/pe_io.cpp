/*
 * Bounds-checked little-endian access to 16- and 32-bit header fields. Each public function goes
 * through read_le or write_le, which test range_fits before touching the buffer and fail with one
 * shared message.
 */
#include "vossel_patch/pe_io.h"

#include "common/byte_patch.h"
#include "common/bytes.h"

namespace gf {
namespace {

constexpr const char* kBadOffset = "bad PE header offset";

template <class T>
Result<T> read_le(std::span<const std::uint8_t> exe, std::size_t offset) {
  // The field's full width is checked, so a u32 starting two bytes before the end fails instead of
  // being read partly.
  if (!range_fits(exe.size(), offset, sizeof(T))) return fail(kBadOffset);
  return load_le<T>(exe.data() + offset);
}

template <class T>
Status write_le(std::vector<std::uint8_t>& exe, std::size_t offset, T value) {
  // On failure the buffer is left unchanged.
  if (!range_fits(exe.size(), offset, sizeof(T))) return fail(kBadOffset);
  store_le(exe.data() + offset, value);
  return {};
}

}  // namespace

Status pe_check_range(std::span<const std::uint8_t> exe, std::size_t offset, std::size_t width) {
  if (!range_fits(exe.size(), offset, width)) return fail(kBadOffset);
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

// Spelling the zero as uint16_t fixes the write to exactly two bytes.
Status pe_zero_u16(std::vector<std::uint8_t>& exe, std::size_t offset) { return write_le(exe, offset, std::uint16_t{0}); }

}  // namespace gf
