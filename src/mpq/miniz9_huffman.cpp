#include "mpq/miniz9_huffman.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace gf::miniz9_detail {
namespace {

constexpr std::size_t kMaxSymbols = 288;
// Depths of the unlimited tree stay far below this for any block (the
// counts of one block add up to less than 2^16).
constexpr unsigned kMaxTreeDepth = 32;

struct RankedSymbol {
  std::uint32_t key;  // count on entry, code length after minimum_redundancy
  std::uint16_t symbol;
};

// Moffat and Katajainen's in-place computation of optimal code lengths for
// keys sorted in ascending order; on return each key holds its symbol's
// code length. Ties between a leaf and an internal node favour the leaf.
void minimum_redundancy(std::span<RankedSymbol> a) {
  const int n = static_cast<int>(a.size());
  if (n == 0) return;
  if (n == 1) {
    a[0].key = 1;
    return;
  }
  // Phase 1: build the tree; internal nodes store their weight, then the
  // index of their parent.
  a[0].key += a[1].key;
  int root = 0;
  int leaf = 2;
  for (int next = 1; next < n - 1; ++next) {
    if (leaf >= n || a[root].key < a[leaf].key) {
      a[next].key = a[root].key;
      a[root++].key = static_cast<std::uint32_t>(next);
    } else {
      a[next].key = a[leaf++].key;
    }
    if (leaf >= n || (root < next && a[root].key < a[leaf].key)) {
      a[next].key += a[root].key;
      a[root++].key = static_cast<std::uint32_t>(next);
    } else {
      a[next].key += a[leaf++].key;
    }
  }
  // Phase 2: depths of the internal nodes.
  a[n - 2].key = 0;
  for (int next = n - 3; next >= 0; --next) a[next].key = a[a[next].key].key + 1;
  // Phase 3: depths of the leaves.
  int available = 1;
  int used = 0;
  std::uint32_t depth = 0;
  root = n - 2;
  int next = n - 1;
  while (available > 0) {
    while (root >= 0 && a[root].key == depth) {
      ++used;
      --root;
    }
    while (available > used) {
      a[next--].key = depth;
      --available;
    }
    available = 2 * used;
    ++depth;
    used = 0;
  }
}

// Cuts the lengths above `max_bits` down by moving leaves up the tree until
// the Kraft sum is exactly one again.
void limit_code_lengths(std::array<int, kMaxTreeDepth + 1>& count_per_length, std::size_t used_symbols,
                        unsigned max_bits) {
  if (used_symbols <= 1) return;
  for (unsigned len = max_bits + 1; len <= kMaxTreeDepth; ++len) {
    count_per_length[max_bits] += count_per_length[len];
    count_per_length[len] = 0;
  }
  std::uint32_t kraft = 0;
  for (unsigned len = max_bits; len > 0; --len)
    kraft += static_cast<std::uint32_t>(count_per_length[len]) << (max_bits - len);
  while (kraft != (1u << max_bits)) {
    --count_per_length[max_bits];
    for (unsigned len = max_bits - 1; len > 0; --len) {
      if (count_per_length[len] != 0) {
        --count_per_length[len];
        count_per_length[len + 1] += 2;
        break;
      }
    }
    --kraft;
  }
}

}  // namespace

void build_code_lengths(std::span<const std::uint32_t> counts, unsigned max_bits, std::span<std::uint8_t> lengths) {
  assert(counts.size() <= kMaxSymbols && lengths.size() == counts.size());
  std::array<RankedSymbol, kMaxSymbols> ranked;
  std::size_t used = 0;
  for (std::size_t i = 0; i < counts.size(); ++i)
    if (counts[i] != 0) ranked[used++] = {counts[i], static_cast<std::uint16_t>(i)};
  const std::span<RankedSymbol> symbols(ranked.data(), used);
  std::stable_sort(symbols.begin(), symbols.end(),
                   [](const RankedSymbol& x, const RankedSymbol& y) { return x.key < y.key; });
  minimum_redundancy(symbols);

  std::array<int, kMaxTreeDepth + 1> count_per_length{};
  for (const auto& s : symbols) ++count_per_length[std::min<std::uint32_t>(s.key, kMaxTreeDepth)];
  limit_code_lengths(count_per_length, used, max_bits);

  // Hand the lengths out again by rank: the most frequent symbols (at the
  // end of the ranking) take the shortest codes.
  std::fill(lengths.begin(), lengths.end(), std::uint8_t{0});
  std::size_t j = used;
  for (unsigned len = 1; len <= max_bits; ++len)
    for (int k = count_per_length[len]; k > 0; --k) lengths[symbols[--j].symbol] = static_cast<std::uint8_t>(len);
}

void build_canonical_codes(std::span<const std::uint8_t> lengths, std::span<std::uint16_t> codes) {
  std::array<unsigned, 17> count_per_length{};
  for (const auto len : lengths) ++count_per_length[len];
  count_per_length[0] = 0;
  std::array<unsigned, 17> next_code{};
  unsigned code = 0;
  for (unsigned len = 1; len <= 16; ++len) {
    code = (code + count_per_length[len - 1]) << 1;
    next_code[len] = code;
  }
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    const unsigned len = lengths[i];
    if (len == 0) {
      codes[i] = 0;
      continue;
    }
    unsigned value = next_code[len]++;
    unsigned reversed = 0;
    for (unsigned b = 0; b < len; ++b, value >>= 1) reversed = (reversed << 1) | (value & 1);
    codes[i] = static_cast<std::uint16_t>(reversed);
  }
}

}  // namespace gf::miniz9_detail
