#include "mpq/miniz9_deflate.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "mpq/miniz9_bit_writer.h"
#include "mpq/miniz9_block_writer.h"
#include "mpq/miniz9_lz_block.h"
#include "mpq/miniz9_symbols.h"

namespace gf {
namespace {

using namespace miniz9_detail;

constexpr std::uint32_t kWindowSize = 32 * 1024;
constexpr std::uint32_t kWindowMask = kWindowSize - 1;
constexpr unsigned kHashBits = 15;
constexpr unsigned kHashShift = 5;
constexpr std::uint32_t kHashMask = (1u << kHashBits) - 1;
// Level 9 asks for 768 probes. The search spends them three at a time and
// cuts them to a quarter once the match to beat is already long.
constexpr unsigned kProbes = 768;
constexpr unsigned kProbeRoundsShort = 1 + (kProbes + 2) / 3;
constexpr unsigned kProbeRoundsLong = 1 + ((kProbes >> 2) + 2) / 3;
constexpr unsigned kLongMatch = 32;
// A match this long is taken at once, without looking one byte further.
constexpr unsigned kTakeAtOnce = 128;
// A three-byte match this far back costs more than its three literals.
constexpr std::uint32_t kFarShortMatch = 8 * 1024;
// A block ends when its code buffer nearly overflows, or when it covers
// more than 31 KiB and its codes take at least 115/128 of a byte per input
// byte (the data stopped compressing well).
constexpr std::uint32_t kCodeBufferHeadroom = 8;
constexpr std::uint32_t kPoorRatioAfter = 31 * 1024;

inline std::uint16_t load16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

inline unsigned common_prefix(const std::uint8_t* a, const std::uint8_t* b, unsigned limit) {
  unsigned len = 0;
  if constexpr (std::endian::native == std::endian::little) {
    while (len + 8 <= limit) {
      std::uint64_t x;
      std::uint64_t y;
      std::memcpy(&x, a + len, 8);
      std::memcpy(&y, b + len, 8);
      if (x != y) return len + static_cast<unsigned>(std::countr_zero(x ^ y)) / 8;
      len += 8;
    }
  }
  while (len < limit && a[len] == b[len]) ++len;
  return len;
}

// The parser of the level-9 encoder: hash chains over the last 32 KiB,
// lazy matching one byte ahead, blocks ended by the code-buffer rule.
//
// Positions are kept as 16-bit values in the hash heads and chain links, a
// stored 0 ends a chain, and distances are taken modulo 2^16: this is how
// the reference walks its chains, and which matches it finds follows from
// it (a match can never start at position 0, for one).
class Encoder {
 public:
  explicit Encoder(std::span<const std::uint8_t> data)
      : in_(data.data()), size_(static_cast<std::uint32_t>(data.size())), heads_(1u << kHashBits, 0),
        links_(kWindowSize, 0), writer_(out_), block_(data.size()) {
    out_.reserve(data.size() + data.size() / 64 + 16);
  }

  std::vector<std::uint8_t> run() {
    std::uint32_t saved_len = 0;
    std::uint32_t saved_dist = 0;
    std::uint8_t saved_literal = 0;

    while (pos_ < size_) {
      const std::uint32_t lookahead = std::min(kMaxMatch, size_ - pos_);
      insert_up_to(pos_ + lookahead);
      window_ = std::min(kWindowSize - lookahead, window_);

      std::uint32_t step = 1;
      std::uint32_t cur_len = saved_len != 0 ? saved_len : kMinMatch - 1;
      std::uint32_t cur_dist = 0;
      find_match(lookahead, cur_dist, cur_len);
      // Besides far three-byte matches, the reference drops a match whose
      // distance equals the position within the window (from 32 KiB on, a
      // match that starts at position 32768 and the like).
      if ((cur_len == kMinMatch && cur_dist >= kFarShortMatch) || (pos_ & kWindowMask) == cur_dist) {
        cur_len = 0;
        cur_dist = 0;
      }

      // Lazy matching: a match found at one position is held back until the
      // next position has been searched; if that one finds a longer match,
      // the held one shrinks to its first byte as a literal.
      if (saved_len != 0) {
        if (cur_len > saved_len) {
          block_.literal(saved_literal);
          if (cur_len >= kTakeAtOnce) {
            block_.match(cur_len, cur_dist);
            saved_len = 0;
            step = cur_len;
          } else {
            saved_literal = in_[pos_];
            saved_dist = cur_dist;
            saved_len = cur_len;
          }
        } else {
          block_.match(saved_len, saved_dist);
          step = saved_len - 1;
          saved_len = 0;
        }
      } else if (cur_dist == 0) {
        block_.literal(in_[pos_]);
      } else if (cur_len >= kTakeAtOnce) {
        block_.match(cur_len, cur_dist);
        step = cur_len;
      } else {
        saved_literal = in_[pos_];
        saved_dist = cur_dist;
        saved_len = cur_len;
      }

      pos_ += step;
      window_ = std::min(window_ + step, kWindowSize);

      const std::uint32_t code_bytes = block_.code_bytes();
      if (code_bytes > kCodeBufferSize - kCodeBufferHeadroom ||
          (block_.total_bytes() > kPoorRatioAfter && ((code_bytes * 115) >> 7) >= block_.total_bytes()))
        flush_block(false);
    }
    flush_block(true);
    writer_.drain_whole_bytes();
    return std::move(out_);
  }

 private:
  static std::uint32_t hash_at(const std::uint8_t* p) {
    return ((std::uint32_t{p[0]} << (2 * kHashShift)) ^ (std::uint32_t{p[1]} << kHashShift) ^ p[2]) & kHashMask;
  }

  // Links every position whose three bytes lie before `end` into its chain,
  // as the reference does when it fills its look-ahead.
  void insert_up_to(std::uint32_t end) {
    if (end < kMinMatch) return;
    const std::uint32_t last = end - (kMinMatch - 1);
    for (; inserted_ < last; ++inserted_) {
      const std::uint32_t h = hash_at(in_ + inserted_);
      links_[inserted_ & kWindowMask] = heads_[h];
      heads_[h] = static_cast<std::uint16_t>(inserted_);
    }
  }

  // Looks for a match at pos_ longer than best_len (at most `max_len`)
  // within the window; updates best_dist and best_len when it finds one.
  void find_match(std::uint32_t max_len, std::uint32_t& best_dist, std::uint32_t& best_len) const {
    std::uint32_t match_len = best_len;
    if (max_len <= match_len) return;
    unsigned rounds = match_len >= kLongMatch ? kProbeRoundsLong : kProbeRoundsShort;
    const std::uint8_t* const here = in_ + pos_;
    const std::uint16_t* const links = links_.data();
    const std::uint32_t pos = pos_;
    const std::uint32_t window = window_;
    // A candidate can only beat match_len if it agrees on the two bytes
    // that end the match to beat.
    std::uint16_t tail = load16(here + match_len - 1);
    std::uint32_t probe = pos & kWindowMask;
    for (;;) {
      std::uint32_t dist;
      for (;;) {
        if (--rounds == 0) return;
        bool candidate = false;
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i) {
          const std::uint32_t next = links[probe];
          if (next == 0) return;
          dist = (pos - next) & 0xFFFF;
          if (dist > window) return;
          probe = next & kWindowMask;
          if (load16(here - dist + match_len - 1) == tail) {
            candidate = true;
            break;
          }
        }
        if (candidate) break;
      }
      if (dist == 0) return;
      const unsigned len = common_prefix(here, here - dist, max_len);
      if (len > match_len) {
        best_dist = dist;
        best_len = match_len = len;
        if (len == max_len) return;
        tail = load16(here + match_len - 1);
      }
    }
  }

  void flush_block(bool final) {
    const std::uint32_t total = block_.total_bytes();
    const bool may_store = pos_ - block_start_ <= window_;
    write_block(writer_, block_, final, std::span(in_ + block_start_, total), may_store);
    block_start_ += total;
    block_.clear();
  }

  const std::uint8_t* in_;
  std::uint32_t size_;
  std::vector<std::uint16_t> heads_;
  std::vector<std::uint16_t> links_;
  std::vector<std::uint8_t> out_;
  BitWriter writer_;
  LzBlock block_;
  std::uint32_t pos_ = 0;          // first byte not yet parsed
  std::uint32_t inserted_ = 0;     // first position not yet linked
  std::uint32_t window_ = 0;       // how far back a match may reach
  std::uint32_t block_start_ = 0;  // first byte of the current block
};

}  // namespace

std::vector<std::uint8_t> miniz9_deflate(std::span<const std::uint8_t> data) { return Encoder(data).run(); }

}  // namespace gf
