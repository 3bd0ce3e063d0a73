#pragma once
// Web clients for the tests of the web sources. The client fails a request that stays below its
// floor of 1 KiB/s (no answer yet counting as 0) for `stall_seconds` in a row. A short limit
// fires at once, whatever the load, on a server that never answers; on any other request it
// races the server, which a loaded machine may not run for a second. So only the requests
// that must stall get the short limit, and every other one gets the hang deadline, or twice
// that where only a cancel may end the request.
#include <stdexcept>

#include "source/http_client.h"
#include "support/hang_deadline.h"

namespace gf::test {

// For requests to a server that stalls or never answers: they end by the floor within a second.
inline HttpClient stall_client() {
  auto client = with_user_agent(HttpTimeouts{.connect_seconds = 5, .stall_seconds = 1});
  if (!client) throw std::runtime_error(client.error());
  return *client;
}

// For every other request: its limits turn only a hang into a failure.
inline HttpClient patient_client() {
  auto client =
      with_user_agent(HttpTimeouts{.connect_seconds = kHangDeadline.count(), .stall_seconds = kHangDeadline.count()});
  if (!client) throw std::runtime_error(client.error());
  return *client;
}

// For requests to a server that never answers, which only a cancel may end: the client's own
// limits run out well after the hang deadline, so a request that nothing but they could end
// fails the test as a hang (a limit equal to the deadline would race it).
inline HttpClient cancel_only_client() {
  auto client = with_user_agent(
      HttpTimeouts{.connect_seconds = kHangDeadline.count(), .stall_seconds = 2 * kHangDeadline.count()});
  if (!client) throw std::runtime_error(client.error());
  return *client;
}

}  // namespace gf::test
