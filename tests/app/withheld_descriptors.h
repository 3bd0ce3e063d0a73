#pragma once
// What a program started from the window must not inherit, and a look at what it did.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/progress.h"
#include "common/unique_fd.h"
#include "source/http_client.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace gf::test {

// While it lives, a download through the program's HTTP client runs on a thread of its
// own against the test server, which sends half the file and then stalls, so that
// libcurl's sockets are open in this process. Beside them it holds a plain file opened
// without close-on-exec, which a child would get even at a moment curl held no socket.
class WithheldDescriptors {
 public:
  // Returns once the download's first bytes have arrived (or it ended first: a failure).
  WithheldDescriptors();
  // Cancels the download and waits for it to end with "cancelled".
  ~WithheldDescriptors();
  WithheldDescriptors(const WithheldDescriptors&) = delete;
  WithheldDescriptors& operator=(const WithheldDescriptors&) = delete;

 private:
  TempDir dir_;
  HttpServer server_;
  CancelFlag cancel_ = make_cancel_flag();
  UniqueFd plain_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool body_arrived_ = false;
  std::optional<HttpOutcome> outcome_;
  std::thread download_;
};

// A shell command that lists the descriptors it runs with (`ls -l /proc/self/fd`) into
// `listing`; the file appears in one rename, whole.
std::string list_descriptors_command(const std::filesystem::path& listing);

// Checks such a listing: no descriptor above 2 but the one ls read the folder through.
void expect_only_standard_descriptors(const std::filesystem::path& listing);

}  // namespace gf::test
