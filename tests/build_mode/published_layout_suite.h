#pragma once
// A test suite whose tests share one published layout, made before its first test and
// removed after its last: the client and the zip parts take long enough to make that each
// test making its own would dominate the run.
#include <gtest/gtest.h>

#include "build_mode/fixture_layout.h"

namespace gf::test {

class PublishedLayoutSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { shared_ = new PublishedLayout; }
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
  }

  static inline PublishedLayout* shared_ = nullptr;
};

}  // namespace gf::test
