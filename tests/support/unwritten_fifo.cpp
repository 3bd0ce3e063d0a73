#include "support/unwritten_fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace gf::test {

UnwrittenFifo::UnwrittenFifo(std::filesystem::path path, std::chrono::seconds deadline) {
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + path.string());
  node_ = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (node_ < 0) throw std::runtime_error("cannot hold the FIFO " + path.string());
  guard_ = std::thread([this, deadline] {
    std::unique_lock lock(mutex_);
    if (wake_.wait_for(lock, deadline, [this] { return stopping_; })) return;
    needed_ = true;
    // A writer that opens and closes again lets a reader waiting in open() go on, to an empty
    // stream; it can only open while a reader is there, so it keeps trying until the end.
    const std::string node_path = "/proc/self/fd/" + std::to_string(node_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(1), [this] { return stopping_; })) {
      const int writer = ::open(node_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) ::close(writer);
    }
  });
}

UnwrittenFifo::~UnwrittenFifo() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  guard_.join();
  ::close(node_);
}

}  // namespace gf::test
