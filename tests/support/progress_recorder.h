#pragma once
// Records every call of a ProgressFn for comparison in tests.
#include <cstdint>
#include <ostream>
#include <vector>

#include "common/progress.h"

namespace gf::test {

struct ProgressReport {
  std::uint64_t done;
  bool known;
  std::uint64_t total;
  bool operator==(const ProgressReport&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const ProgressReport& r) {
  return os << "(" << r.done << ", " << r.known << ", " << r.total << ")";
}

// A ProgressFn that appends every call to `out`.
inline ProgressFn recorder(std::vector<ProgressReport>& out) {
  return [&out](std::uint64_t done, bool known, std::uint64_t total) { out.push_back({done, known, total}); };
}

class ProgressRecorder {
 public:
  ProgressFn fn() { return recorder(reports); }
  std::vector<ProgressReport> reports;
};

}  // namespace gf::test
