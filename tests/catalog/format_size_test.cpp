/*
 * Checks format_size at each unit threshold: whole bytes below 1024, one decimal for KB and MB,
 * two for GB, and no unit above GB even at the largest 64-bit count.
 */
#include <gtest/gtest.h>

#include "catalog/catalog.h"

namespace gf {
namespace {

TEST(FormatSize, Thresholds) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1280, "1.2 KB"},  // 1.25 exactly: the tie goes to the even digit
      {1792, "1.8 KB"},  // 1.75 exactly
      {1'048'575, "1024.0 KB"},
      {1'048'576, "1.0 MB"},
      {1'073'741'823, "1024.0 MB"},
      {1'073'741'824, "1.00 GB"},
      {5ull << 40, "5120.00 GB"},
      {~0ull, "17179869184.00 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(format_size(bytes), text) << bytes;
}

}  // namespace
}  // namespace gf
