#pragma once
// The cancel flag of the job that runs on the current thread, for the look-ups that take
// no flag of their own.
//
// A job's worker performs every source operation synchronously on its own thread. Most of
// them are handed the job's flag; a size or an existence test is not, yet it may wait on a
// server that never answers for as long as the client's stall limit. While a
// `JobCancelScope` lives, such a look-up on the same thread watches the job's flag instead,
// so a cancel or a window close ends it as soon as it ends a transfer. Other threads (the
// window's file list, say) are not affected.
#include <utility>

#include "common/progress.h"

namespace gf {

class JobCancelScope {
 public:
  explicit JobCancelScope(CancelFlag cancel) : outer_(std::exchange(slot(), std::move(cancel))) {}
  ~JobCancelScope() { slot() = std::move(outer_); }
  JobCancelScope(const JobCancelScope&) = delete;
  JobCancelScope& operator=(const JobCancelScope&) = delete;

  // The flag of the innermost scope on this thread; empty (never set) outside every scope.
  static const CancelFlag& of_this_thread() { return slot(); }

 private:
  static CancelFlag& slot() {
    thread_local CancelFlag flag;
    return flag;
  }

  CancelFlag outer_;
};

}  // namespace gf
