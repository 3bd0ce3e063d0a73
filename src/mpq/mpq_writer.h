#pragma once
// Builds a complete MPQ archive in memory from a recipe: header, every block's stored form
// in row order, the hash table and the block table.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "common/result.h"
#include "mpq/mpq_crypt.h"
#include "mpq/recipe.h"

namespace gf {

// Gives a row's whole unpacked file, or an error text.
using MpqBlockSupplier = std::function<Result<std::vector<std::uint8_t>>(const RecipeRow&)>;
// (done, total) in unpacked bytes, called after each stored block.
using MpqBuildProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

struct MpqBuildOptions {
  // Threads that compress sectors, the caller's included; 0 means one per core.
  unsigned threads = 0;
  // Supplied bytes of blocks handed to the compressing threads but not yet stored; a single
  // larger block is still taken on its own.
  std::uint64_t max_bytes_in_flight = 128ull * 1024 * 1024;
};

// The supplier and the progress callback run on the caller's thread, in row order; the
// result is the same byte for byte whatever the options. The supplier is never called again
// after it failed.
Result<std::vector<std::uint8_t>> mpq_build(const MpqCryptTable& table, const RecipeMeta& meta,
                                            std::span<const RecipeRow> rows, const MpqBlockSupplier& supplier,
                                            const MpqBuildProgress& progress, const MpqBuildOptions& options = {});

}  // namespace gf
