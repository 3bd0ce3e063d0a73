#pragma once
// A file descriptor with one owner: closed when the owner goes, handed on by moving.
#include <cstdint>
#include <span>
#include <utility>

#include "common/result.h"

namespace gf {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held (its close error is of no use to anyone) and takes `fd`.
  void reset(int fd = -1);
  // Closes the descriptor and reports what close reports; a late write error shows up here.
  [[nodiscard]] Status close();

 private:
  int fd_ = -1;
};

// Writes all of `bytes`, resuming after interrupted and short writes.
[[nodiscard]] Status write_all(int fd, std::span<const std::uint8_t> bytes);

}  // namespace gf
