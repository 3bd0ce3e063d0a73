#pragma once
// How long a test waits for something that must happen (a job's end, a server's start, a
// FIFO's other end) before it calls the wait a hang and fails. Only a hang gets there: a
// loaded machine (a sanitizer build beside compile jobs on two cores) stays far below it, so
// no test outcome depends on how fast the machine is. The failure then says what it waited for.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

namespace gf::test {

inline constexpr std::chrono::seconds kHangDeadline = std::chrono::minutes(5);

// Asks `holds` every few milliseconds until it is true (then true) or the hang deadline
// has passed (then false).
template <class Condition>
bool wait_until(Condition holds) {
  const auto give_up = std::chrono::steady_clock::now() + kHangDeadline;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Runs work that could block forever (a transfer from a server that never answers) on a
// thread of its own and waits for it until the hang deadline. Past it the test fails and
// `unstick` runs, which must make the work return (stopping the server it waits on, say),
// so that a fault shows up as a failure, never as a hanging test. `what` names the end
// waited for, for the failure.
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
