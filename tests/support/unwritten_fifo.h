#pragma once
// A FIFO that no one writes to, for code that must not wait on one. Should that code block
// opening it for reading, a writer comes after a deadline and lets it go on, and
// was_needed() says so: the fault fails a check instead of hanging the test.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace gf::test {

class UnwrittenFifo {
 public:
  // Makes the FIFO at `path` (which must not exist, its folder must).
  explicit UnwrittenFifo(std::filesystem::path path, std::chrono::seconds deadline = std::chrono::seconds(10));
  ~UnwrittenFifo();
  UnwrittenFifo(const UnwrittenFifo&) = delete;
  UnwrittenFifo& operator=(const UnwrittenFifo&) = delete;

  // True once the deadline passed with the FIFO still in use: something waited for a writer.
  bool was_needed() const { return needed_; }

 private:
  int node_ = -1;  // an O_PATH handle on the FIFO itself, whatever its path names later
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;  // guarded by mutex_
  std::atomic<bool> needed_{false};
  std::thread guard_;
};

}  // namespace gf::test
