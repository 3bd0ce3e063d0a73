#pragma once
// How long a test waits for something that must happen (a job's end, a server's start, a
// FIFO's other end) before it calls the wait a hang and fails. Only a hang gets there: a
// loaded machine (a sanitizer build beside compile jobs on two cores) stays far below it, so
// no test outcome depends on how fast the machine is. The failure then says what it waited for.
#include <chrono>

namespace gf::test {

inline constexpr std::chrono::seconds kHangDeadline = std::chrono::minutes(5);

}  // namespace gf::test
