#pragma once
// Huffman code construction of the level-9 encoder. The exact code lengths
// matter as much as the matches: ties between equal counts, the way long
// codes are cut down to the limit and the order of canonical codes all show
// in the output.
#include <cstdint>
#include <span>

namespace gf::miniz9_detail {

// Code lengths (0 for an unused symbol) of an optimal prefix code for
// `counts`, limited to `max_bits`. Symbols are ranked by count, equal counts
// by symbol number; a higher rank never gets a longer code. A single used
// symbol gets length 1. `lengths` has as many entries as `counts` (at most 288).
void build_code_lengths(std::span<const std::uint32_t> counts, unsigned max_bits, std::span<std::uint8_t> lengths);

// Canonical codes for `lengths` (DEFLATE's rule: shorter first, then by
// symbol), each bit-reversed so that it can be written LSB first.
void build_canonical_codes(std::span<const std::uint8_t> lengths, std::span<std::uint16_t> codes);

}  // namespace gf::miniz9_detail
