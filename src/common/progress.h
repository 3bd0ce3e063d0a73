#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace gf {

// Progress of a transfer or build: bytes done so far, whether the total is
// known, total bytes (0 standing for no total).
using ProgressFn = std::function<void(std::uint64_t done, bool total_known, std::uint64_t total)>;

// One shared atomic boolean per job, false at creation; only the window sets it, through
// RunningJob::request_cancel (common/job_cancel.h says how it reaches the work).
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

inline CancelFlag make_cancel_flag() { return std::make_shared<std::atomic<bool>>(false); }

// The flag of the work that nothing may cancel once begun: a free-files archive that an
// operation other than `ensure` downloads, the fetch behind a build-mode `read`, the
// partial file that an archive build streams into. No one holds it, so no one can set it.
inline const CancelFlag& never_cancelled() {
  static const CancelFlag none;
  return none;
}

inline bool is_cancelled(const CancelFlag& flag) { return flag && flag->load(std::memory_order_relaxed); }

}  // namespace gf
