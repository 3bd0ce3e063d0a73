#include "support/fifo_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "support/temp_dir.h"

namespace gf::test {

FifoReader::FifoReader(std::filesystem::path path) : path_(std::move(path)) {
  if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + path_.string());
  node_ = ::open(path_.c_str(), O_PATH | O_CLOEXEC);
  if (node_ < 0) throw std::runtime_error("cannot hold the FIFO " + path_.string());
  reader_ = std::thread([this] {
    // Opening for reading waits for the first writer.
    received_ = read_text(path_);
    done_ = true;
  });
}

FifoReader::~FifoReader() {
  if (reader_.joinable()) finish();
  if (node_ >= 0) ::close(node_);
}

std::string FifoReader::finish() {
  // Briefly become a writer of the FIFO node: a reader still waiting for one
  // then sees an empty stream; a reader that already has its data is unaffected.
  const std::string node_path = "/proc/self/fd/" + std::to_string(node_);
  while (!done_) {
    const int writer = ::open(node_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  reader_.join();
  return received_;
}

}  // namespace gf::test
