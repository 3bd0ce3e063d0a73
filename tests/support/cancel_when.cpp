/*
 * Runs a watcher jthread that polls the test's condition every 5 ms and, once it holds, sets the
 * shared cancel flag and marks set_. stop() ends and joins the watcher, then fails the test when
 * the flag was never set.
 */
#include "support/cancel_when.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>

namespace gf::test {

CancelWhen::CancelWhen(CancelFlag cancel, std::string what, std::function<bool()> seen)
    : what_(std::move(what)),
      watcher_([this, cancel = std::move(cancel), seen = std::move(seen)](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
          if (seen()) {
            cancel->store(true);
            set_ = true;
            return;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      }) {}

CancelWhen::~CancelWhen() { stop(); }

void CancelWhen::stop() {
  if (stopped_) return;
  stopped_ = true;
  watcher_.request_stop();
  // Joining before reading set_ means the watcher can no longer write it.
  watcher_.join();
  if (!set_) ADD_FAILURE() << "the cancel was never set: the test waited for " << what_;
}

}  // namespace gf::test
