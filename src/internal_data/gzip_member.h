#pragma once
// Inflating the one gzip member that carries the embedded game files. The program does it on
// its first look-up; the build does it with the same code (check/gzip_member_check.cpp), so
// that a member the program could not inflate never builds.
#include <cstdint>
#include <span>
#include <vector>

#include "common/result.h"

namespace gf {

// The member inflated whole: zlib's gzip mode checks the trailer's CRC-32 and length, the
// bytes fill exactly the size that the last four bytes state, and nothing follows the member.
// An error begins "damaged gzip member: " and ends with zlib's text or says which of these
// failed.
Result<std::vector<std::uint8_t>> inflate_gzip_member(std::span<const std::uint8_t> member);

}  // namespace gf
