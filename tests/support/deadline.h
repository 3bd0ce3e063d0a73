#pragma once
// Runs work that could block forever (a transfer from a server that never answers) on a
// thread of its own and waits for it until the hang deadline. Past it the test fails and
// `unstick` runs, which must make the work return (stopping the server it waits on, say),
// so that a fault shows up as a failure, never as a hanging test.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string_view>
#include <type_traits>
#include <utility>

#include "support/hang_deadline.h"

namespace gf::test {

// `what` names the end waited for, for the failure.
template <class Work>
std::invoke_result_t<Work> finish_within(std::string_view what, const std::function<void()>& unstick, Work&& work) {
  auto running = std::async(std::launch::async, std::forward<Work>(work));
  if (running.wait_for(kHangDeadline) != std::future_status::ready) {
    ADD_FAILURE() << "still waiting for " << what << " " << kHangDeadline.count() << " s after the work began";
    unstick();
  }
  return running.get();
}

}  // namespace gf::test
