#pragma once
// Little-endian access to header fields of a PE file held in memory. Every access first checks
// that the whole field lies inside the buffer and otherwise fails with "bad PE header offset".
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/result.h"

namespace gf {

// Succeeds when `width` bytes from `offset` lie inside the buffer.
Status pe_check_range(std::span<const std::uint8_t> exe, std::size_t offset, std::size_t width);

Result<std::uint16_t> pe_read_u16(std::span<const std::uint8_t> exe, std::size_t offset);
Result<std::uint32_t> pe_read_u32(std::span<const std::uint8_t> exe, std::size_t offset);
Status pe_write_u16(std::vector<std::uint8_t>& exe, std::size_t offset, std::uint16_t value);
Status pe_write_u32(std::vector<std::uint8_t>& exe, std::size_t offset, std::uint32_t value);
Status pe_zero_u16(std::vector<std::uint8_t>& exe, std::size_t offset);

}  // namespace gf
