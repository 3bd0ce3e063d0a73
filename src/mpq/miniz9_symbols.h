/*
 * Tables mapping a match length or distance to its DEFLATE symbol and extra-bit count, built at
 * compile time from the base tables; the block recorder counts symbols with them and the block
 * writer sends extra bits from them.
 */
#pragma once
// DEFLATE's length and distance alphabets: which symbol codes a match length
// or distance, and how many extra bits follow it.
#include <array>
#include <cstdint>

namespace gf::miniz9_detail {

inline constexpr unsigned kMinMatch = 3;
inline constexpr unsigned kMaxMatch = 258;
inline constexpr unsigned kEndOfBlock = 256;
inline constexpr unsigned kLitLenSymbols = 288;  // 286 used, two reserved
inline constexpr unsigned kDistSymbols = 32;     // 30 used, two reserved
inline constexpr unsigned kCodeLengthSymbols = 19;
inline constexpr unsigned kMaxCodeBits = 15;
// The code-length code is limited to 7 bits since each of its lengths is sent in a 3-bit field.
inline constexpr unsigned kMaxCodeLengthBits = 7;

struct SymbolCode {
  std::uint16_t symbol;
  std::uint8_t extra_bits;
};

inline constexpr std::array<std::uint16_t, 29> kLengthBase{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};

// Codes 0-7 carry no extra bits, then each group of four carries one more: code 8 has 1, code 27
// has 5; code 28 stands for 258 alone.
inline constexpr unsigned length_extra_bits(unsigned code) { return code < 8 || code == 28 ? 0 : code / 4 - 1; }

// Indexed by length - 3; `symbol` is 257 + the length code.
inline constexpr std::array<SymbolCode, 256> kLengthCodes = [] {
  std::array<SymbolCode, 256> table{};
  for (unsigned code = 0; code < kLengthBase.size(); ++code) {
    // Each code covers lengths from its base up to the next base; the last ends past kMaxMatch, so
    // 258 alone gets symbol 285. Length 12 falls under base 11 and gets symbol 265 with 1 extra
    // bit.
    const unsigned end = code + 1 < kLengthBase.size() ? kLengthBase[code + 1] : kMaxMatch + 1;
    for (unsigned len = kLengthBase[code]; len < end; ++len)
      table[len - kMinMatch] = {static_cast<std::uint16_t>(257 + code),
                                static_cast<std::uint8_t>(length_extra_bits(code))};
  }
  return table;
}();

inline constexpr std::array<std::uint16_t, 30> kDistanceBase{1,   2,   3,   4,    5,    7,    9,    13,    17,    25,
                                                             33,  49,  65,  97,   129,  193,  257,  385,   513,   769,
                                                             1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};

// Symbols 0-3 carry none, then every two symbols add one: symbol 4 has 1, symbol 29 has 13.
inline constexpr unsigned distance_extra_bits(unsigned symbol) { return symbol < 4 ? 0 : symbol / 2 - 1; }

// Symbol of a distance of 1 to 32768, looked up by distance - 1: directly
// below 512, by (distance - 1) >> 8 above.
inline constexpr std::array<std::uint8_t, 512> kSmallDistanceSymbol = [] {
  std::array<std::uint8_t, 512> table{};
  unsigned symbol = 0;
  for (unsigned d = 0; d < 512; ++d) {
    while (symbol + 1 < kDistanceBase.size() && kDistanceBase[symbol + 1] <= d + 1) ++symbol;
    table[d] = static_cast<std::uint8_t>(symbol);
  }
  return table;
}();

inline constexpr std::array<std::uint8_t, 128> kLargeDistanceSymbol = [] {
  std::array<std::uint8_t, 128> table{};
  unsigned symbol = 0;
  for (unsigned hi = 0; hi < 128; ++hi) {
    // From 513 on every base minus 1 is a multiple of 256, so bits 8 and up decide the symbol:
    // distance 5000 has index 4999, entry 19, covering distances 4865-5120, all symbol 24 (base
    // 4097).
    const unsigned d = hi << 8;
    while (symbol + 1 < kDistanceBase.size() && kDistanceBase[symbol + 1] <= d + 1) ++symbol;
    table[hi] = static_cast<std::uint8_t>(symbol);
  }
  return table;
}();

// `distance_minus_one` is 0 to 32767.
inline constexpr unsigned distance_symbol(unsigned distance_minus_one) {
  return distance_minus_one < 512 ? kSmallDistanceSymbol[distance_minus_one]
                                  : kLargeDistanceSymbol[distance_minus_one >> 8];
}

}  // namespace gf::miniz9_detail
