#pragma once
// Passes a streamed archive on to another sink while comparing it, piece by piece, with the
// bytes at the same offsets of an existing file, so that neither is ever held whole.
#include <cstdint>
#include <vector>

#include "mpq/mpq_writer.h"

namespace gf {

class MpqComparingSink final : public MpqArchiveSink {
 public:
  // `original_fd` is read with positioned reads only; it stays the caller's.
  MpqComparingSink(MpqArchiveSink& inner, int original_fd);
  // Compares, then writes through `inner`. A failed read of the original gives
  // "could not read original MPQ: " and the system's text.
  Status write(std::uint64_t offset, std::span<const std::span<const std::uint8_t>> pieces) override;
  // True when every byte given so far equals the original's and the archive, `archive_size`
  // bytes long, is as long as the original.
  bool identical(std::uint64_t archive_size) const;

 private:
  Status compare(std::uint64_t offset, std::span<const std::uint8_t> piece);

  MpqArchiveSink& inner_;
  int original_fd_;
  std::uint64_t original_size_ = 0;
  bool differs_ = false;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace gf
