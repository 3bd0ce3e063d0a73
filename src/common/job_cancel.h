#pragma once
// How a job's cancel reaches the source operations that take no flag.
//
// A cancel travels as the job's CancelFlag: the window asks for it with
// RunningJob::request_cancel, and the worker hands the flag to every operation that takes one
// (fetch, ensure, and the transfers and HTTP requests below them). Work that nothing may
// cancel is given never_cancelled() (common/progress.h).
//
// A FileSource's `size`, `exists`, `list` and `read` take no flag. run_install and
// run_restore hold a JobCancelScope with the job's flag for the whole run of the worker;
// the look-ups among them that can wait on a server, the web source's `size` and `exists`
// (build mode routes to it as well), read the flag with of_this_thread(). Outside a scope,
// and on any other thread (the window's file list), the flag is empty and nothing cancels.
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
