/*
 * Tests the bounded little-endian field helpers of pe_io and the patch writers of patch_write on
 * small buffers. Reads and writes of 2 and 4 bytes must put the low byte first. Any field that
 * does not fit wholly must fail with an error and leave the buffer untouched, even at offsets
 * where offset plus width wraps around size_t. The patch writers report the byte count the buffer
 * would need.
 */
#include "vossel_patch/pe_io.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "vossel_patch/patch_write.h"

namespace gf {
namespace {

TEST(PeIo, ReadsAndWritesLittleEndian) {
  std::vector<std::uint8_t> exe{0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  // Offset 4 reads 0x55 then 0x66, low byte first, giving 0x6655.
  EXPECT_EQ(pe_read_u16(exe, 4).value(), 0x6655);
  EXPECT_EQ(pe_read_u32(exe, 1).value(), 0x55443322u);

  ASSERT_TRUE(pe_write_u32(exe, 2, 0xA1B2C3D4u));
  // 0xA1B2C3D4 lands as D4 C3 B2 A1 at offsets 2 to 5.
  EXPECT_EQ(exe, (std::vector<std::uint8_t>{0x11, 0x22, 0xD4, 0xC3, 0xB2, 0xA1}));
  ASSERT_TRUE(pe_write_u16(exe, 0, 0xBEEF));
  ASSERT_TRUE(pe_zero_u16(exe, 4));
  // pe_zero_u16 clears the two bytes at 4 and 5.
  EXPECT_EQ(exe, (std::vector<std::uint8_t>{0xEF, 0xBE, 0xD4, 0xC3, 0x00, 0x00}));
}

TEST(PeIo, FieldsReachingPastTheEndFailWithoutTouchingTheBuffer) {
  std::vector<std::uint8_t> exe(6, 0xAB);
  const auto before = exe;
  constexpr auto kHuge = std::numeric_limits<std::size_t>::max();
  // Offsets 3, 6 and 7 leave fewer than four bytes. kHuge − 1 and kHuge make offset + 4 wrap
  // around size_t, so the bound must hold without that sum.
  for (std::size_t offset : {std::size_t{3}, std::size_t{6}, std::size_t{7}, kHuge - 1, kHuge}) {
    SCOPED_TRACE(offset);
    EXPECT_EQ(pe_read_u32(exe, offset).error(), "bad PE header offset");
    EXPECT_EQ(pe_write_u32(exe, offset, 1).error(), "bad PE header offset");
  }
  for (std::size_t offset : {std::size_t{5}, kHuge}) {
    EXPECT_EQ(pe_read_u16(exe, offset).error(), "bad PE header offset");
    EXPECT_EQ(pe_write_u16(exe, offset, 1).error(), "bad PE header offset");
    EXPECT_EQ(pe_zero_u16(exe, offset).error(), "bad PE header offset");
  }
  // None of the refused writes changed a byte.
  EXPECT_EQ(exe, before);
  EXPECT_TRUE(pe_read_u16(exe, 4));
  // The last whole fields, two bytes at 4 and four bytes at 2, still read, so the bound includes
  // the final byte.
  EXPECT_TRUE(pe_read_u32(exe, 2));
}

TEST(PatchWrite, BytesAndTextsMustFitWholly) {
  std::vector<std::uint8_t> exe(10, 0xEE);
  const std::uint8_t four[] = {1, 2, 3, 4};

  ASSERT_TRUE(write_patch_bytes(exe, 6, four));
  EXPECT_EQ(exe, (std::vector<std::uint8_t>{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 1, 2, 3, 4}));
  // Offset 7 plus 4 bytes needs 11 bytes against the buffer's 10; the message names both sizes.
  EXPECT_EQ(write_patch_bytes(exe, 7, four).error(),
            "WoW.exe is too small to apply the server patch (needs at least 11 bytes, got 10). "
            "This is not a valid 1.12.1 client executable.");

  // The text takes one byte more for its terminating zero.
  ASSERT_TRUE(write_patch_cstring(exe, 0, "abc"));
  EXPECT_EQ(exe, (std::vector<std::uint8_t>{'a', 'b', 'c', 0, 0xEE, 0xEE, 1, 2, 3, 4}));
  // Offset 6 plus three letters and the zero ends exactly at byte 10, which still fits.
  EXPECT_TRUE(write_patch_cstring(exe, 6, "abc"));
  EXPECT_EQ(write_patch_cstring(exe, 7, "abc").error(),
            "WoW.exe is too small to apply the server patch (needs at least 11 bytes, got 10). "
            "This is not a valid 1.12.1 client executable.");
  // An offset of the largest 64-bit value fails instead of wrapping into range.
  EXPECT_FALSE(write_patch_bytes(exe, std::numeric_limits<std::uint64_t>::max(), four));
}

}  // namespace
}  // namespace gf
