#pragma once
// Runs work that could block forever (a transfer from a server that never answers) on a
// thread of its own and waits for it until a deadline. Past the deadline the test fails and
// `unstick` runs, which must make the work return (stopping the server it waits on, say),
// so that a fault shows up as a failure, never as a hanging test.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <type_traits>
#include <utility>

#include "common/progress.h"

namespace gf::test {

template <class Work>
std::invoke_result_t<Work> finish_within(std::chrono::milliseconds deadline, const std::function<void()>& unstick,
                                         Work&& work) {
  auto running = std::async(std::launch::async, std::forward<Work>(work));
  if (running.wait_for(deadline) != std::future_status::ready) {
    ADD_FAILURE() << "still running " << deadline.count() << " ms after it began";
    unstick();
  }
  return running.get();
}

// Sets `cancel` about `delay` after the call, from a thread of its own that the returned
// handle joins: a cancel that arrives while the work already waits.
inline std::jthread set_after(std::chrono::milliseconds delay, const CancelFlag& cancel) {
  return std::jthread([delay, cancel] {
    std::this_thread::sleep_for(delay);
    cancel->store(true);
  });
}

}  // namespace gf::test
