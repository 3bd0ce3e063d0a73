#pragma once
// Streamed archives into an open file: each call of the sink is one positioned, gathered
// write, so the stored sectors go to the file without being copied together.
#include <optional>
#include <string>

#include "mpq/mpq_writer.h"

namespace gf {

class MpqFileSink final : public MpqArchiveSink {
 public:
  // What a failed write does to the build: end it with the system's text, or let it run to
  // its end while the rest of the archive goes nowhere (the failure waits in failure()).
  enum class AfterFailure { EndTheBuild, TakeTheRest };

  // `fd` stays the caller's: it is neither synced nor closed here.
  explicit MpqFileSink(int fd, AfterFailure after = AfterFailure::EndTheBuild) : fd_(fd), after_(after) {}
  // Failures give the system's error text.
  Status write(std::uint64_t offset, std::span<const std::span<const std::uint8_t>> pieces) override;
  // The system's text for the first write that failed, so that a caller can tell a failed
  // write from a failed build.
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  Status write_gathered(std::uint64_t offset, std::span<const std::span<const std::uint8_t>> buffers) const;

  int fd_;
  AfterFailure after_;
  std::optional<std::string> failure_;
};

}  // namespace gf
