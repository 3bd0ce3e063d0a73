/*
 * Checks check_patch_range. Ranges ending at or before the size pass, including empty ones. Others
 * fail with a message naming the end needed, and no sum may overflow into range.
 */
#include "vanilla_tweaks/patch_range.h"

#include <gtest/gtest.h>

#include <limits>

namespace gf {
namespace {

TEST(PatchRange, NamesTheEndItNeedsAndTheLength) {
  EXPECT_TRUE(check_patch_range(10, 6, 4));
  EXPECT_TRUE(check_patch_range(10, 10, 0));
  EXPECT_TRUE(check_patch_range(0, 0, 0));
  EXPECT_EQ(check_patch_range(10, 7, 4).error(),
            "WoW.exe is too small to patch (needs at least 11 bytes, got 10). "
            "This is not a valid 1.12.1 client executable.");
  // 0x126 is 294, so three bytes from it need 297.
  EXPECT_EQ(check_patch_range(296, 0x126, 3).error(),
            "WoW.exe is too small to patch (needs at least 297 bytes, got 296). "
            "This is not a valid 1.12.1 client executable.");
  // An offset far beyond the end must not wrap around into range.
  EXPECT_FALSE(check_patch_range(10, std::numeric_limits<std::uint64_t>::max(), 2));
  EXPECT_FALSE(check_patch_range(10, 2, std::numeric_limits<std::uint64_t>::max()));
}

}  // namespace
}  // namespace gf
