#pragma once
// Taking one block's file out of the original archive's bytes, as the reader
// would decode it.
#include <cstdint>
#include <string_view>
#include <vector>

#include "cli/build_mpq_original.h"
#include "common/result.h"
#include "mpq/mpq_crypt.h"

namespace gf {

// The unpacked file of block `block_index`; `name` is the file's '\'-separated
// name in the archive, which gives its encryption key.
Result<std::vector<std::uint8_t>> internal_block(const OriginalArchive* original, const MpqCryptTable& table,
                                                 std::uint64_t block_index, std::string_view name);

}  // namespace gf
