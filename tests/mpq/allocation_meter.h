#pragma once
// Watches the heap of a test executable that links allocation_meter.cpp, which replaces the
// global operator new and delete: the peak of live bytes over a span of code, and a limit
// above which a single allocation throws std::bad_alloc, as it would where memory is short.
#include <cstddef>
#include <limits>

namespace gf::test {

// Bytes live on the heap (operator new only) at the highest point since construction.
class AllocationPeak {
 public:
  AllocationPeak();
  std::size_t bytes_above_start() const;

 private:
  std::size_t start_;
};

// While it lives, an operator new asking for more than `bytes` at once throws std::bad_alloc.
class AllocationLimit {
 public:
  explicit AllocationLimit(std::size_t bytes);
  ~AllocationLimit();
  AllocationLimit(const AllocationLimit&) = delete;
  AllocationLimit& operator=(const AllocationLimit&) = delete;

 private:
  std::size_t previous_;
};

}  // namespace gf::test
