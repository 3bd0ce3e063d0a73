#pragma once
// A FIFO that nobody else opens: a blocking open of it waits forever, for reading as for
// writing. For tests that must see such a node refused rather than waited on. Once the hang
// deadline has passed, the guard plays the other end itself (a reader that drains whatever
// is written, and a writer that it opens and closes over and over, so that a waiting reader
// sees an empty stream) and was_needed() says so: code that does wait comes loose and the
// test fails its checks instead of hanging. Code that refuses the node never waits on it,
// so however slow the machine, a refusal never looks like a wait.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "support/hang_deadline.h"

namespace gf::test {

class UnansweredFifo {
 public:
  // Makes the FIFO at `path`, which must not exist; its parent folders are created.
  explicit UnansweredFifo(std::filesystem::path path);
  ~UnansweredFifo();
  UnansweredFifo(const UnansweredFifo&) = delete;
  UnansweredFifo& operator=(const UnansweredFifo&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // True once the hang deadline passed with the FIFO still in use: something may have waited on it.
  bool was_needed() const { return needed_; }

 private:
  void answer_until_stopped();

  std::filesystem::path path_;
  int node_ = -1;  // an O_PATH handle on the FIFO itself, whatever its path names later
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;  // guarded by mutex_
  std::atomic<bool> needed_{false};
  std::thread guard_;
};

}  // namespace gf::test
