/*
 * Reads and writes unsigned integers byte by byte, least significant first, so results do not
 * depend on the host's byte order; the fixed-width wrappers take a pointer or a span with an
 * index.
 */
#pragma once
// Little-endian integers in byte buffers: loaded from, stored into and appended to them.
// Callers check the range; these only move bytes.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace gf {

template <std::unsigned_integral T>
T load_le(const std::uint8_t* at) {
  T value = 0;
  // Each byte is widened to T before its shift; a 16-bit shift result is an int, hence the cast
  // back. Bytes 0x34 0x12 give 0x1234.
  for (std::size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>(value | (T{at[i]} << (8 * i)));
  return value;
}

template <std::unsigned_integral T>
void store_le(std::uint8_t* at, T value) {
  // The cast keeps only the low byte of each shift: 0x1234 stores 0x34, then 0x12.
  for (std::size_t i = 0; i < sizeof(T); ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

template <std::unsigned_integral T>
void append_le(std::vector<std::uint8_t>& out, T value) {
  const std::size_t at = out.size();
  // The pointer is taken after the resize, which may move the buffer.
  out.resize(at + sizeof(T));
  store_le(out.data() + at, value);
}

inline std::uint16_t load_le16(const std::uint8_t* at) { return load_le<std::uint16_t>(at); }
inline std::uint32_t load_le32(const std::uint8_t* at) { return load_le<std::uint32_t>(at); }
inline std::uint16_t load_le16(std::span<const std::uint8_t> bytes, std::size_t at) { return load_le16(bytes.data() + at); }
inline std::uint32_t load_le32(std::span<const std::uint8_t> bytes, std::size_t at) { return load_le32(bytes.data() + at); }

inline void store_le16(std::uint8_t* at, std::uint16_t value) { store_le(at, value); }
inline void store_le32(std::uint8_t* at, std::uint32_t value) { store_le(at, value); }
inline void store_le16(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value) { store_le16(bytes.data() + at, value); }
inline void store_le32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) { store_le32(bytes.data() + at, value); }

inline void append_le32(std::vector<std::uint8_t>& out, std::uint32_t value) { append_le(out, value); }

}  // namespace gf
