#pragma once
// Small helpers of the build-mpq tests.
#include <string>

#include "common/result.h"

namespace gf::test {

// The error text, or a marker when the call unexpectedly succeeded (so a
// regression fails the check instead of reading an absent error).
template <class T>
std::string error_text(const Result<T>& result) {
  return result ? "(no error)" : result.error();
}

}  // namespace gf::test
