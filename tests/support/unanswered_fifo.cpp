#include "support/unanswered_fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace gf::test {

UnansweredFifo::UnansweredFifo(std::filesystem::path path) : path_(std::move(path)) {
  std::filesystem::create_directories(path_.parent_path());
  if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + path_.string());
  node_ = ::open(path_.c_str(), O_PATH | O_CLOEXEC);
  if (node_ < 0) throw std::runtime_error("cannot hold the FIFO " + path_.string());
  guard_ = std::thread([this] { answer_until_stopped(); });
}

UnansweredFifo::~UnansweredFifo() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  guard_.join();
  ::close(node_);
}

void UnansweredFifo::answer_until_stopped() {
  std::unique_lock lock(mutex_);
  if (wake_.wait_for(lock, kHangDeadline, [this] { return stop_; })) return;
  needed_ = true;
  // Both ends are opened through the handle, so that they reach the FIFO even after its
  // path was removed or given to another file.
  const std::string node_path = "/proc/self/fd/" + std::to_string(node_);
  // Opening for reading without waiting always succeeds; the reader stays, so that a writer
  // caught in its open gets through and its bytes have somewhere to go.
  const int reader = ::open(node_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  char sink[65536];
  while (!wake_.wait_for(lock, std::chrono::milliseconds(1), [this] { return stop_; })) {
    if (reader >= 0) {
      while (::read(reader, sink, sizeof sink) > 0) {
      }
    }
    // A reader caught in its open gets through with this writer and then, with the writer
    // gone, reads the end of the stream.
    const int writer = ::open(node_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
  }
  if (reader >= 0) ::close(reader);
}

}  // namespace gf::test
