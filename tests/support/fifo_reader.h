#pragma once
// A FIFO with a reader on a thread of its own, for writes that must go into
// the FIFO rather than replace it.
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

namespace gf::test {

class FifoReader {
 public:
  // Makes the FIFO at `path` (which must not exist) and starts reading it.
  explicit FifoReader(std::filesystem::path path);
  ~FifoReader();
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  // Everything read until the last writer closed. A reader that no writer
  // ever reached (the FIFO was replaced, or never opened) is ended here, so
  // that such a fault fails the test's checks instead of hanging it.
  std::string finish();

 private:
  std::filesystem::path path_;
  int node_ = -1;  // an O_PATH handle on the FIFO itself, whatever its path names later
  std::atomic<bool> done_{false};
  std::string received_;
  std::thread reader_;
};

}  // namespace gf::test
