#pragma once
// The literals and matches of one DEFLATE block as the parser records them,
// with the symbol counts for its Huffman codes.
//
// The encoder decides when to end a block from the size its code buffer
// would have in the reference layout: one flag byte per eight items, one
// byte per literal, three per match, starting one byte in. `code_bytes`
// keeps that count so that blocks end exactly where the reference ends them.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mpq/miniz9_symbols.h"

namespace gf::miniz9_detail {

// The size of the reference's code buffer; a block ends before it overflows.
inline constexpr std::uint32_t kCodeBufferSize = 64 * 1024;

class LzBlock {
 public:
  // One item: a literal byte, or a match with kMatchFlag set, (length - 3)
  // in bits 16..23 and (distance - 1) in bits 0..15.
  static constexpr std::uint32_t kMatchFlag = 0x8000'0000u;

  // `input_size` bounds the items of any block of that input.
  explicit LzBlock(std::size_t input_size) { items_.reserve(std::min<std::size_t>(input_size, kCodeBufferSize)); }

  void literal(std::uint8_t byte) {
    items_.push_back(byte);
    ++total_bytes_;
    ++litlen_counts_[byte];
    count_item(1);
  }

  void match(unsigned length, unsigned distance) {
    const unsigned len_index = length - kMinMatch;
    const unsigned dist_index = distance - 1;
    items_.push_back(kMatchFlag | (len_index << 16) | dist_index);
    total_bytes_ += length;
    ++litlen_counts_[kLengthCodes[len_index].symbol];
    ++dist_counts_[distance_symbol(dist_index)];
    count_item(3);
  }

  const std::vector<std::uint32_t>& items() const { return items_; }
  // Input bytes the block covers.
  std::uint32_t total_bytes() const { return total_bytes_; }
  // Where the next item would go in the reference's code buffer.
  std::uint32_t code_bytes() const { return code_bytes_; }
  std::array<std::uint32_t, kLitLenSymbols>& litlen_counts() { return litlen_counts_; }
  const std::array<std::uint32_t, kDistSymbols>& dist_counts() const { return dist_counts_; }

  void clear() {
    items_.clear();
    total_bytes_ = 0;
    code_bytes_ = 1;
    flags_left_ = 8;
    litlen_counts_.fill(0);
    dist_counts_.fill(0);
  }

 private:
  void count_item(std::uint32_t bytes) {
    code_bytes_ += bytes;
    if (--flags_left_ == 0) {
      flags_left_ = 8;
      ++code_bytes_;
    }
  }

  std::vector<std::uint32_t> items_;
  std::uint32_t total_bytes_ = 0;
  std::uint32_t code_bytes_ = 1;
  unsigned flags_left_ = 8;
  std::array<std::uint32_t, kLitLenSymbols> litlen_counts_{};
  std::array<std::uint32_t, kDistSymbols> dist_counts_{};
};

}  // namespace gf::miniz9_detail
