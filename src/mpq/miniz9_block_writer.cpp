/*
 * Writes one recorded block as DEFLATE bits. write_block sends the final flag, then either the
 * fixed or the dynamic code tables, then every item and the end-of-block code. It may then roll
 * the writer back to just after the final flag and write the block stored instead. The dynamic
 * path builds code lengths from the block's counts, run-length packs the lengths of both alphabets
 * through CodeLengthPacker, and codes that packing with a third Huffman code whose lengths go out
 * first. BlockCodes carries lengths and codes from the table choice to write_items.
 */
#include "mpq/miniz9_block_writer.h"

#include <algorithm>
#include <array>
#include <vector>

#include "mpq/miniz9_huffman.h"

namespace gf::miniz9_detail {
namespace {

// Blocks covering fewer input bytes than this are coded with the fixed tables, whatever their
// counts.
constexpr std::uint32_t kFixedCodesBelow = 48;
// Blocks this small are never stored, however badly they code.
constexpr std::uint32_t kStoredAbove = 32;

// Order in which the code-length code lengths are sent.
constexpr std::array<std::uint8_t, kCodeLengthSymbols> kCodeLengthOrder{16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                        11, 4,  12, 3, 13, 2, 14, 1, 15};

// make_canonical must run once the lengths are set, since write_items reads both the lengths and
// the codes.
struct BlockCodes {
  std::array<std::uint8_t, kLitLenSymbols> litlen_lengths{};
  std::array<std::uint16_t, kLitLenSymbols> litlen_codes{};
  std::array<std::uint8_t, kDistSymbols> dist_lengths{};
  std::array<std::uint16_t, kDistSymbols> dist_codes{};

  void make_canonical() {
    build_canonical_codes(litlen_lengths, litlen_codes);
    build_canonical_codes(dist_lengths, dist_codes);
  }
};

// DEFLATE's fixed lengths are 8 bits for 0-143, 9 for 144-255, 7 for 256-279, 8 for 280-287 and 5
// for every distance; block type 1 sends no table.
void use_fixed_codes(BitWriter& out, BlockCodes& codes) {
  auto& lit = codes.litlen_lengths;
  std::fill(lit.begin(), lit.begin() + 144, std::uint8_t{8});
  std::fill(lit.begin() + 144, lit.begin() + 256, std::uint8_t{9});
  std::fill(lit.begin() + 256, lit.begin() + 280, std::uint8_t{7});
  std::fill(lit.begin() + 280, lit.end(), std::uint8_t{8});
  codes.dist_lengths.fill(5);
  codes.make_canonical();
  out.put(1, 2);
}

// The code lengths of both alphabets, run-length coded with the symbols
// 16 (repeat the previous length 3-6 times), 17 (3-10 zeros) and 18
// (11-138 zeros), together with how often each of the 19 symbols occurs.
class CodeLengthPacker {
 public:
  // The first length of a run is always sent on its own and the repeat run closes at 6, so eight
  // 5s give 5, then 16 with extra 3, then 5.
  void add(std::uint8_t length) {
    if (length == 0) {
      end_repeat();
      if (++zero_run_ == 138) end_zero_run();
    } else {
      end_zero_run();
      if (length != previous_) {
        end_repeat();
        emit(length);
      } else if (++repeat_run_ == 6) {
        end_repeat();
      }
    }
    previous_ = length;
  }

  void finish() {
    if (repeat_run_ != 0)
      end_repeat();
    else
      end_zero_run();
  }

  const std::vector<std::uint8_t>& packed() const { return packed_; }
  const std::array<std::uint32_t, kCodeLengthSymbols>& counts() const { return counts_; }

 private:
  void emit(std::uint8_t symbol) {
    ++counts_[symbol];
    packed_.push_back(symbol);
  }
  void emit_run(std::uint8_t symbol, unsigned extra) {
    ++counts_[symbol];
    packed_.push_back(symbol);
    packed_.push_back(static_cast<std::uint8_t>(extra));
  }

  // Runs of one or two are sent as plain lengths; from three on, a 16 carries run - 3.
  void end_repeat() {
    if (repeat_run_ == 0) return;
    if (repeat_run_ < 3) {
      for (unsigned i = 0; i < repeat_run_; ++i) emit(previous_);
    } else {
      emit_run(16, repeat_run_ - 3);
    }
    repeat_run_ = 0;
  }

  // 20 zeros, for example, become 18 with extra 9.
  void end_zero_run() {
    if (zero_run_ == 0) return;
    if (zero_run_ < 3) {
      for (unsigned i = 0; i < zero_run_; ++i) emit(0);
    } else if (zero_run_ <= 10) {
      emit_run(17, zero_run_ - 3);
    } else {
      emit_run(18, zero_run_ - 11);
    }
    zero_run_ = 0;
  }

  std::vector<std::uint8_t> packed_;
  std::array<std::uint32_t, kCodeLengthSymbols> counts_{};
  // 0xFF is no valid length, so the first nonzero length never counts as a repeat.
  std::uint8_t previous_ = 0xFF;
  unsigned zero_run_ = 0;
  unsigned repeat_run_ = 0;
};

void use_dynamic_codes(BitWriter& out, LzBlock& block, BlockCodes& codes) {
  // The end-of-block code is sent once per block, so it needs a code even though the counts lack
  // it; this writes into the block's own counts.
  block.litlen_counts()[kEndOfBlock] = 1;
  build_code_lengths(block.litlen_counts(), kMaxCodeBits, codes.litlen_lengths);
  build_code_lengths(block.dist_counts(), kMaxCodeBits, codes.dist_lengths);
  codes.make_canonical();

  // Trailing unused lengths are not sent, but at least 257 literal/length and 1 distance length
  // must be, so symbols 0-256 are always included.
  unsigned lit_count = 286;
  while (lit_count > 257 && codes.litlen_lengths[lit_count - 1] == 0) --lit_count;
  unsigned dist_count = 30;
  while (dist_count > 1 && codes.dist_lengths[dist_count - 1] == 0) --dist_count;

  // Both length lists go through one packer, so a run may cross from the literal/length lengths
  // into the distance lengths.
  CodeLengthPacker packer;
  for (unsigned i = 0; i < lit_count; ++i) packer.add(codes.litlen_lengths[i]);
  for (unsigned i = 0; i < dist_count; ++i) packer.add(codes.dist_lengths[i]);
  packer.finish();

  std::array<std::uint8_t, kCodeLengthSymbols> cl_lengths{};
  std::array<std::uint16_t, kCodeLengthSymbols> cl_codes{};
  build_code_lengths(packer.counts(), kMaxCodeLengthBits, cl_lengths);
  build_canonical_codes(cl_lengths, cl_codes);

  out.put(2, 2);
  out.put(lit_count - 257, 5);
  out.put(dist_count - 1, 5);
  // Trailing zeros in transmission order are dropped, but at least 4 lengths are sent; with none
  // used, sent ends at -1 and cl_count is 4.
  int sent = kCodeLengthSymbols - 1;
  while (sent >= 0 && cl_lengths[kCodeLengthOrder[static_cast<unsigned>(sent)]] == 0) --sent;
  const unsigned cl_count = std::max(4u, static_cast<unsigned>(sent + 1));
  out.put(cl_count - 4, 4);
  for (unsigned i = 0; i < cl_count; ++i) out.put(cl_lengths[kCodeLengthOrder[i]], 3);

  constexpr std::array<std::uint8_t, 3> kRunExtraBits{2, 3, 7};
  const auto& packed = packer.packed();
  for (std::size_t i = 0; i < packed.size();) {
    const unsigned symbol = packed[i++];
    out.put(cl_codes[symbol], cl_lengths[symbol]);
    if (symbol >= 16) out.put(packed[i++], kRunExtraBits[symbol - 16]);
  }
}

void write_items(BitWriter& out, const LzBlock& block, const BlockCodes& codes) {
  for (const std::uint32_t item : block.items()) {
    if ((item & LzBlock::kMatchFlag) == 0) {
      out.put(codes.litlen_codes[item], codes.litlen_lengths[item]);
      continue;
    }
    const unsigned len_index = (item >> 16) & 0xFF;
    const SymbolCode length = kLengthCodes[len_index];
    out.put(codes.litlen_codes[length.symbol], codes.litlen_lengths[length.symbol]);
    // Each length base minus 3 is a multiple of 2 to its extra-bit count, so the low bits of
    // len_index give the offset: length 12 has index 9, base 11 with 1 extra bit, and sends 1.
    out.put(len_index & ((1u << length.extra_bits) - 1), length.extra_bits);

    const unsigned dist_index = item & 0xFFFF;
    const unsigned dist_symbol = distance_symbol(dist_index);
    const unsigned dist_extra = distance_extra_bits(dist_symbol);
    out.put(codes.dist_codes[dist_symbol], codes.dist_lengths[dist_symbol]);
    // Each distance base minus 1 is such a multiple too: distance 8 has index 7, symbol 5 (base 7,
    // 1 extra bit), and sends 1.
    out.put(dist_index & ((1u << dist_extra) - 1), dist_extra);
  }
  out.put(codes.litlen_codes[kEndOfBlock], codes.litlen_lengths[kEndOfBlock]);
}

void write_stored(BitWriter& out, std::span<const std::uint8_t> input) {
  // Block type 0, then padding to a byte, LEN, its complement NLEN, and the raw bytes.
  out.put(0, 2);
  out.align_to_byte();
  const auto len = static_cast<std::uint32_t>(input.size());
  out.put(len & 0xFFFF, 16);
  out.put(~len & 0xFFFF, 16);
  out.put_bytes(input);
}

}  // namespace

void write_block(BitWriter& out, LzBlock& block, bool final, std::span<const std::uint8_t> input, bool may_store) {
  // The final flag goes out before the mark, so a rollback keeps it for the stored block.
  out.put(final ? 1 : 0, 1);
  const BitWriter::Mark start = out.mark();
  const std::size_t start_bytes = out.whole_bytes();

  BlockCodes codes;
  if (block.total_bytes() < kFixedCodesBelow)
    use_fixed_codes(out, codes);
  else
    use_dynamic_codes(out, block, codes);
  write_items(out, block, codes);

  const std::uint32_t total = block.total_bytes();
  // A 100-byte block whose codes end 99 whole bytes past the start gives 99 + 1 >= 100 and is
  // rewritten as stored.
  if (may_store && total > kStoredAbove && out.whole_bytes() - start_bytes + 1 >= total) {
    out.rollback(start);
    write_stored(out, input);
  }
  // Other blocks leave their last bits in the buffer for the next block's header.
  if (final) out.align_to_byte();
}

}  // namespace gf::miniz9_detail
