#pragma once
// Turns one recorded block into DEFLATE bits, choosing the block type the
// way the level-9 reference does: fixed codes below 48 input bytes, dynamic
// codes otherwise, and a stored block instead whenever the coded block,
// rounded down to whole bytes, plus one is not smaller than its input (only
// for blocks of more than 32 bytes still inside the window).
#include <cstdint>
#include <span>

#include "mpq/miniz9_bit_writer.h"
#include "mpq/miniz9_lz_block.h"

namespace gf::miniz9_detail {

// `input` holds the block's own bytes; `may_store` says whether they are
// still within the window, the condition under which the reference can fall
// back to a stored block. The final block is padded to a byte boundary.
void write_block(BitWriter& out, LzBlock& block, bool final, std::span<const std::uint8_t> input, bool may_store);

}  // namespace gf::miniz9_detail
