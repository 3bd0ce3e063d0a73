#pragma once
// Streamed archives into an open file: each call of the sink is one positioned, gathered
// write, so the stored sectors go to the file without being copied together.
#include "mpq/mpq_writer.h"

namespace gf {

class MpqFileSink final : public MpqArchiveSink {
 public:
  // `fd` stays the caller's: it is neither synced nor closed here.
  explicit MpqFileSink(int fd) : fd_(fd) {}
  // Failures give the system's error text.
  Status write(std::uint64_t offset, std::span<const std::span<const std::uint8_t>> pieces) override;

 private:
  int fd_;
};

}  // namespace gf
