#pragma once
// A FIFO that nobody else opens: a blocking open of it waits forever, for reading as for
// writing. For tests that must see such a node refused rather than waited on. Once `patience`
// has passed, the guard plays the other end itself (a reader that drains whatever is written,
// and a writer that it opens and closes over and over, so that a waiting reader sees an empty
// stream), so that code which does wait comes loose and the test fails its checks instead
// of hanging.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace gf::test {

class UnansweredFifo {
 public:
  // Makes the FIFO at `path`, which must not exist; its parent folders are created.
  explicit UnansweredFifo(std::filesystem::path path, std::chrono::seconds patience = std::chrono::seconds(5));
  ~UnansweredFifo();
  UnansweredFifo(const UnansweredFifo&) = delete;
  UnansweredFifo& operator=(const UnansweredFifo&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  void answer_until_stopped();

  std::filesystem::path path_;
  std::chrono::seconds patience_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread guard_;
};

}  // namespace gf::test
