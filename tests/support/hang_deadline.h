#pragma once
// How long a test waits for something that must happen (a job's end, a server's start, a
// FIFO's other end) before it calls the wait a hang and fails. Only a hang gets there: a
// loaded machine (a sanitizer build beside compile jobs on two cores) stays far below it, so
// no test outcome depends on how fast the machine is. The failure then says what it waited for.
#include <chrono>
#include <thread>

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

}  // namespace gf::test
