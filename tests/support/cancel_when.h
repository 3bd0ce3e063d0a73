#pragma once
// Sets a cancel flag from a thread of its own as soon as the test sees the work wait where
// it means the cancel to reach it (the test web server took the request that never gets an
// answer, half a body has arrived): a cancel that comes while the work waits there, however
// slowly a loaded machine brings the work to that point. A cancel that was never set fails
// the test, naming what it waited for.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "common/progress.h"

namespace gf::test {

class CancelWhen {
 public:
  // `seen` is asked from the thread of its own, every few milliseconds, until it holds.
  CancelWhen(CancelFlag cancel, std::string what, std::function<bool()> seen);
  ~CancelWhen();
  CancelWhen(const CancelWhen&) = delete;
  CancelWhen& operator=(const CancelWhen&) = delete;

  // Stops asking `seen` (before what it reads goes away); a failure when the cancel was not set.
  void stop();

 private:
  std::string what_;
  std::atomic<bool> set_{false};
  bool stopped_ = false;
  std::jthread watcher_;
};

}  // namespace gf::test
