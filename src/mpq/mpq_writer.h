#pragma once
// Builds an MPQ archive from a recipe: header, every block's stored form in row order, the
// hash table and the block table. The archive streams to a sink as it is built (a file, or
// bytes in memory), so that a build holds no more than the blocks in flight and the tables.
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
  // larger block is still taken on its own. Enough to keep every core busy: a larger bound
  // only adds memory that the system must hand out afresh (build-mpq of 128 MB took half as
  // long again with 64 MiB in flight as with 16 MiB, for three times the peak).
  std::uint64_t max_bytes_in_flight = 16ull * 1024 * 1024;
};

// Where a streamed archive goes. The writer calls `write` with the stored blocks in row
// order and then the two tables, each right after the one before, starting at the end of
// the header; the header itself comes last, at offset 0. `pieces` follow each other at
// `offset`. A failure ends the build with the sink's text, unchanged.
class MpqArchiveSink {
 public:
  virtual ~MpqArchiveSink() = default;
  virtual Status write(std::uint64_t offset, std::span<const std::span<const std::uint8_t>> pieces) = 0;
};

// The supplier, the progress callback and the sink run on the caller's thread, in row
// order; the archive is the same byte for byte whatever the options. The supplier is never
// called again after it failed. Gives the archive's size.
Result<std::uint64_t> mpq_build_streamed(const MpqCryptTable& table, const RecipeMeta& meta,
                                         std::span<const RecipeRow> rows, const MpqBlockSupplier& supplier,
                                         const MpqBuildProgress& progress, MpqArchiveSink& sink,
                                         const MpqBuildOptions& options = {});

// The whole archive as bytes.
Result<std::vector<std::uint8_t>> mpq_build(const MpqCryptTable& table, const RecipeMeta& meta,
                                            std::span<const RecipeRow> rows, const MpqBlockSupplier& supplier,
                                            const MpqBuildProgress& progress, const MpqBuildOptions& options = {});

}  // namespace gf
