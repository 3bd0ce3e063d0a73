#pragma once
// LSB-first bit output for the level-9 DEFLATE encoder. Besides writing, it
// can mark a point and roll back to it: a block that comes out larger than
// its input is thrown away and written again as a stored block.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace gf::miniz9_detail {

class BitWriter {
 public:
  struct Mark {
    std::size_t size;
    std::uint64_t buffer;
    unsigned filled;
  };

  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  // Appends the low `count` bits of `bits` (count <= 32; higher bits must be zero).
  void put(std::uint32_t bits, unsigned count) {
    buffer_ |= std::uint64_t{bits} << filled_;
    filled_ += count;
    if (filled_ >= 32) {
      const auto word = static_cast<std::uint32_t>(buffer_);
      out_.push_back(static_cast<std::uint8_t>(word));
      out_.push_back(static_cast<std::uint8_t>(word >> 8));
      out_.push_back(static_cast<std::uint8_t>(word >> 16));
      out_.push_back(static_cast<std::uint8_t>(word >> 24));
      buffer_ >>= 32;
      filled_ -= 32;
    }
  }

  // Pads with zero bits up to the next byte boundary.
  void align_to_byte() {
    if (filled_ % 8 != 0) put(0, 8 - filled_ % 8);
  }

  // Appends whole bytes; the writer must be byte-aligned.
  void put_bytes(std::span<const std::uint8_t> bytes) {
    drain_whole_bytes();
    out_.insert(out_.end(), bytes.begin(), bytes.end());
  }

  // Bytes completed so far, counting those still held in the bit buffer.
  std::size_t whole_bytes() const { return out_.size() + filled_ / 8; }

  Mark mark() const { return {out_.size(), buffer_, filled_}; }
  void rollback(const Mark& m) {
    out_.resize(m.size);
    buffer_ = m.buffer;
    filled_ = m.filled;
  }

  // Moves every completed byte to the output; at most 7 bits stay behind.
  void drain_whole_bytes() {
    while (filled_ >= 8) {
      out_.push_back(static_cast<std::uint8_t>(buffer_));
      buffer_ >>= 8;
      filled_ -= 8;
    }
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t buffer_ = 0;
  unsigned filled_ = 0;
};

}  // namespace gf::miniz9_detail
