/*
 * Tests check_pe_executable on client images from make_client_pe. Whole images must pass, both
 * before and after apply_server_patch. Each damaged copy must fail with the exact message listed
 * in the case table. The damage is done by writing section header fields directly, so the check
 * reads the same raw bytes the fixture laid out.
 */
#include "vossel_patch/pe_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "support/pe_fixture.h"
#include "vossel_patch/server_patch.h"

namespace gf {
namespace {

using test::kClientSectionTable;
using test::make_client_pe;

// Byte offsets of SizeOfRawData and PointerToRawData within a 40-byte section header; they are
// added to client_section_header(i).
constexpr std::size_t kSizeOfRawData = 16;
constexpr std::size_t kPointerToRawData = 20;

using test::client_section_header;

TEST(PeCheck, WholeExecutablesPass) {
  // Runs with room in the headers for another section header and with full headers, so the patch
  // takes both placement paths.
  for (bool room : {true, false}) {
    SCOPED_TRACE(room);
    auto exe = make_client_pe(room);
    EXPECT_TRUE(check_pe_executable(exe));
    ASSERT_TRUE(apply_server_patch(exe, "1172"));
    EXPECT_TRUE(check_pe_executable(exe)) << "the patched client, whose last section is the appended one";
  }
  // Data behind the last section, and a section without raw data whose pointer leads nowhere.
  auto exe = make_client_pe();
  // Trailing bytes beyond the last section's raw data must not fail the check.
  exe.resize(exe.size() + 100, 0xAB);
  store_le32(exe, client_section_header(1) + kSizeOfRawData, 0);
  // SizeOfRawData is zero, so this pointer near 4 GiB must still pass: a section without raw data
  // is not bounds-checked by its pointer.
  store_le32(exe, client_section_header(1) + kPointerToRawData, 0xFFFFFFF0u);
  EXPECT_TRUE(check_pe_executable(exe));
}

TEST(PeCheck, DamagedFilesFailWithTheirReason) {
  // Every truncation case reports this one message, whatever section caused it.
  const std::string cut = "not a valid PE executable (section data cut short)";
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    std::string message;
  };
  const Case cases[] = {
      {"empty", [](auto& e) { e.clear(); }, "not a valid PE executable (missing DOS header)"},
      {"headers only", [](auto& e) { e.resize(0x400); }, cut},
      {"one byte short", [](auto& e) { e.pop_back(); }, cut},
      {"a middle section reaching past the end",
       [](auto& e) { store_le32(e, client_section_header(1) + kSizeOfRawData, static_cast<std::uint32_t>(e.size())); }, cut},
      {"a pointer and size that wrap in 32 bits",
       [](auto& e) {
         // 0xFFFFF000 + 0x2000 wraps in 32 bits to 0x1000, which lies inside the file; the
         // expected failure requires that the wrapped end not pass.
         store_le32(e, client_section_header(0) + kPointerToRawData, 0xFFFFF000u);
         store_le32(e, client_section_header(0) + kSizeOfRawData, 0x2000u);
       },
       cut},
      {"PE32+", [](auto& e) { store_le16(e, test::kClientPeOffset + 24, 0x20B); }, "not a 32-bit PE executable"},
  };
  for (const auto& c : cases) {
    auto exe = make_client_pe();
    c.damage(exe);
    const auto checked = check_pe_executable(exe);
    // A success maps to the text "passed", so an unexpected pass shows as a message mismatch
    // naming the case, and error() is never read on a success.
    EXPECT_EQ(checked ? std::string("passed") : checked.error(), c.message) << c.what;
  }
}

}  // namespace
}  // namespace gf
