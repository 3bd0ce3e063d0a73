#pragma once
// An exclusive flock on a folder, taken the way a second program would take it: for tests
// that hold a folder's lock against a job, or ask whether a running job holds it.
#include <filesystem>

namespace gf::test {

class FolderFlock {
 public:
  // Tries once, without waiting; `held()` tells whether the lock was taken.
  explicit FolderFlock(const std::filesystem::path& folder);
  ~FolderFlock();
  FolderFlock(const FolderFlock&) = delete;
  FolderFlock& operator=(const FolderFlock&) = delete;

  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace gf::test
