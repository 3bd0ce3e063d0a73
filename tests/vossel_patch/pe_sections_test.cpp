/*
 * Tests add_tdata_section, which puts a .tdata section header and zeroed raw data behind the last
 * section of a client image from make_client_pe. Results are read both as raw header fields and
 * through pe_oracle with pefile and objdump -h, so independent readers must accept the layout.
 * With room, the new 40-byte header fits in the existing headers. With full headers, the headers
 * grow by one file alignment and all raw data moves back by that much. Refusals are checked for
 * their exact message and, in several tests, for an untouched buffer.
 */
#include "vossel_patch/pe_sections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "pe_oracle.h"
#include "support/pe_fixture.h"

namespace gf {
namespace {

using test::kClientPeOffset;
using test::kClientSectionTable;
using test::make_client_pe;
using test::OracleSection;

// Start of the optional header, after the 4-byte signature and 20-byte file header.
// SectionAlignment is at +32, FileAlignment at +36 and SizeOfImage at +56.
constexpr std::size_t kOptionalHeader = kClientPeOffset + 24;
// Section characteristics expected for .tdata, compared with what pefile reports.
constexpr std::uint64_t kTdata = 0xE0000040;

using test::client_section_header;

// True when `after` equals `before` outside the listed [begin, end) ranges, over before's length.
::testing::AssertionResult same_outside(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                                        std::vector<std::pair<std::size_t, std::size_t>> changed) {
  // A longer buffer is allowed because the new section lengthens the file; only bytes within
  // before's length are compared.
  if (after.size() < before.size()) return ::testing::AssertionFailure() << "buffer shrank to " << after.size();
  for (std::size_t i = 0; i < before.size(); ++i) {
    // Each range is half-open: first is included, second is not.
    const bool allowed = std::any_of(changed.begin(), changed.end(), [&](auto r) { return i >= r.first && i < r.second; });
    if (!allowed && before[i] != after[i]) return ::testing::AssertionFailure() << "byte " << i << " changed";
  }
  return ::testing::AssertionSuccess();
}

bool all_zero(const std::vector<std::uint8_t>& exe, std::size_t from, std::size_t to) {
  return std::all_of(exe.begin() + from, exe.begin() + to, [](std::uint8_t b) { return b == 0; });
}

TEST(TdataSection, IsAppendedBehindTheLastSection) {
  const auto original = make_client_pe(true);
  const auto before = test::read_with_pefile(original);
  ASSERT_EQ(before.sections.size(), 4u);

  auto exe = original;
  ASSERT_TRUE(add_tdata_section(exe));

  const auto after = test::read_with_pefile(exe);
  // 0x48E000 + 0x20000 = 0x4AE000, so the new raw data ends the file.
  EXPECT_EQ(after.file_size, 0x4AE000u);
  EXPECT_EQ(after.section_count, 5u);
  EXPECT_EQ(after.size_of_headers, 0x400u);
  // .rsrc ends in memory at 0x48F000 + 0x21A10 = 0x4B0A10, so .tdata starts at 0x4B1000.
  // SizeOfImage is its end: 0x4B1000 + 0x20000 = 0x4D1000.
  EXPECT_EQ(after.size_of_image, 0x4D1000u);
  ASSERT_EQ(after.sections.size(), 5u);
  // The first four sections come out exactly as before.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(after.sections[i], before.sections[i]) << i;
  // Behind .rsrc (VA 0x48F000, 0x21A10 bytes; raw data 0x46C400 + 0x21C00).
  EXPECT_EQ(after.sections[4], (OracleSection{".tdata", 0x20000, 0x4B1000, 0x20000, 0x48E000, kTdata}));

  const auto listed = test::read_with_objdump(exe);
  ASSERT_EQ(listed.size(), 5u);
  EXPECT_EQ(listed[4].name, ".tdata");
  EXPECT_EQ(listed[4].size, 0x20000u);
  // objdump's VMA includes the image base 0x400000, unlike pefile's virtual address.
  EXPECT_EQ(listed[4].vma, 0x400000u + 0x4B1000u);
  EXPECT_EQ(listed[4].file_offset, 0x48E000u);

  // Only the section count, SizeOfImage and the new header changed; the new raw data is zero.
  EXPECT_TRUE(same_outside(original, exe,
                           {{kClientPeOffset + 6, kClientPeOffset + 8},
                            {kOptionalHeader + 56, kOptionalHeader + 60},
                            {client_section_header(4), client_section_header(5)}}));
  // The whole new raw area from 0x48E000 to the end is zero.
  EXPECT_TRUE(all_zero(exe, 0x48E000, exe.size()));
}

TEST(TdataSection, FullHeadersGrowByOneFileAlignment) {
  const auto original = make_client_pe(false);
  const auto before = test::read_with_pefile(original);
  ASSERT_EQ(before.sections.size(), 12u);
  // Twelve headers end at 0x208 + 12 × 40 = 0x3E8. That leaves 0x18 bytes below SizeOfHeaders
  // 0x400, too few for another 40-byte header.
  const std::size_t table_end = client_section_header(12);
  ASSERT_EQ(table_end, 0x3E8u);

  auto exe = original;
  ASSERT_TRUE(add_tdata_section(exe));

  const auto after = test::read_with_pefile(exe);
  EXPECT_EQ(after.section_count, 13u);
  // The headers grow by one FileAlignment, 0x400 + 0x200.
  EXPECT_EQ(after.size_of_headers, 0x600u);
  EXPECT_EQ(after.file_size, 0x48E200u + 0x20000u);
  ASSERT_EQ(after.sections.size(), 13u);
  for (std::size_t i = 0; i < 12; ++i) {
    auto moved = before.sections[i];
    // Each raw pointer moves back by the inserted 0x200 bytes; nothing else in the section
    // changes.
    moved.raw_pointer += 0x200;
    EXPECT_EQ(after.sections[i], moved) << i;
  }
  // Behind the last section (.rsrc at VA 0x497000, 0x21A10 bytes; raw data now ends at 0x48E200).
  EXPECT_EQ(after.sections[12], (OracleSection{".tdata", 0x20000, 0x4B9000, 0x20000, 0x48E200, kTdata}));

  // The new header sits in the inserted bytes; everything from the old table end on moved back.
  EXPECT_EQ(std::string(exe.begin() + table_end, exe.begin() + table_end + 6), ".tdata");
  // The inserted bytes after the new 40-byte header are zero padding.
  EXPECT_TRUE(all_zero(exe, table_end + 40, table_end + 0x200));
  // Everything from the old table end on, padding and all raw data, appears unchanged 0x200 bytes
  // later.
  EXPECT_TRUE(std::equal(original.begin() + table_end, original.end(), exe.begin() + table_end + 0x200));
  EXPECT_TRUE(all_zero(exe, 0x48E200, exe.size()));
}

// The second call finds .tdata already present and leaves every byte as it was, in both layouts.
TEST(TdataSection, IsAddedOnlyOnce) {
  for (bool room : {true, false}) {
    SCOPED_TRACE(room);
    auto exe = make_client_pe(room);
    ASSERT_TRUE(add_tdata_section(exe));
    const auto once = exe;
    ASSERT_TRUE(add_tdata_section(exe));
    EXPECT_EQ(exe, once);
  }
}

TEST(TdataSection, DataBehindTheLastSectionIsDropped) {
  auto exe = make_client_pe();
  // The 5000 trailing bytes are not kept. .tdata still starts at 0x48E000, where .rsrc's raw data
  // ends, and the file ends at 0x4AE000.
  exe.insert(exe.end(), 5000, 0xCC);  // e.g. an appended signature
  ASSERT_TRUE(add_tdata_section(exe));
  EXPECT_EQ(exe.size(), 0x4AE000u);
  EXPECT_TRUE(all_zero(exe, 0x48E000, exe.size()));
}

TEST(TdataSection, OnlyTheExactEightByteNameCounts) {
  struct Case {
    const char name[8];
    bool counts;
  };
  const Case cases[] = {
      {{'.', 't', 'd', 'a', 't', 'a', 0, 0}, true},
      {{'.', 't', 'd', 'a', 't', 'a', 0, 'x'}, false},
      {{'.', 't', 'd', 'a', 't', 'a', '2', 0}, false},
      {{'.', 'T', 'D', 'A', 'T', 'A', 0, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name, 8));
    auto exe = make_client_pe();
    // Overwrites section 1's 8-byte name. The name is compared over all 8 bytes and
    // case-sensitively, so a byte after the zero or a different letter does not count as .tdata.
    std::memcpy(exe.data() + client_section_header(1), c.name, 8);
    const auto before = exe;
    ASSERT_TRUE(add_tdata_section(exe));
    EXPECT_EQ(exe == before, c.counts);
    // When the name counts, no header is added and the count stays 4.
    EXPECT_EQ(load_le16(exe, kClientPeOffset + 6), c.counts ? 4u : 5u);
  }
}

TEST(TdataSection, RoundsToTheHeadersAlignments) {
  struct Case {
    std::uint32_t section_alignment, file_alignment;
    std::uint32_t virtual_size, virtual_address, raw_size, raw_pointer;
  };
  // Last section: VA 0x48F000, 0x21A10 bytes; raw data 0x46C400, 0x21C00 bytes.
  const Case cases[] = {
      {0x1000, 0x200, 0x20000, 0x4B1000, 0x20000, 0x48E000},
      {0x3000, 0x800, 0x21000, 0x48F000 + 0x24000, 0x20000, 0x46C400 + 0x22000},
      {0x10000, 0x1000, 0x20000, 0x48F000 + 0x30000, 0x20000, 0x46C400 + 0x22000},
      {0x10000, 0x10000, 0x20000, 0x48F000 + 0x30000, 0x20000, 0x46C400 + 0x30000},
      {1, 0x200, 0x20000, 0x48F000 + 0x21A10, 0x20000, 0x48E000},
  };
  // Expected VA is the last VA plus its virtual size rounded up to SectionAlignment. Expected raw
  // pointer is the last pointer plus its raw size rounded up to FileAlignment. With 0x10000 and
  // 0x1000, 0x21A10 rounds to 0x30000 and 0x21C00 to 0x22000. The sum itself is not rounded:
  // rounding 0x4B0A10 would give 0x4C0000, not 0x4BF000. With a SectionAlignment of 1, nothing is
  // rounded.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section_alignment);
    auto exe = make_client_pe();
    store_le32(exe, kOptionalHeader + 32, c.section_alignment);
    store_le32(exe, kOptionalHeader + 36, c.file_alignment);
    ASSERT_TRUE(add_tdata_section(exe));
    const std::size_t h = client_section_header(4);
    EXPECT_EQ(load_le32(exe, h + 8), c.virtual_size);
    EXPECT_EQ(load_le32(exe, h + 12), c.virtual_address);
    EXPECT_EQ(load_le32(exe, h + 16), c.raw_size);
    EXPECT_EQ(load_le32(exe, h + 20), c.raw_pointer);
    // SizeOfImage becomes the new section's end in memory.
    EXPECT_EQ(load_le32(exe, kOptionalHeader + 56), c.virtual_address + c.virtual_size);
    // The file ends exactly at the new raw data.
    EXPECT_EQ(exe.size(), std::size_t{c.raw_pointer} + c.raw_size);
  }
}

TEST(TdataSection, MalformedHeadersFailWithoutCrashing) {
  // The size messages name the end of the last section's raw data. 4775936 is 0x48E000; 680 is
  // 0x2A8, where the four-header table ends.
  const std::string too_small = "WoW.exe is too small to apply the server patch (needs at least ";
  struct Case {
    const char* what;
    bool room;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    std::string message;
  };
  // Section numbers in messages count from 1, so header 5 is reported as section 6. With 65535
  // sections, the 16-bit count cannot grow.
  const Case cases[] = {
      {"section alignment 0", true, [](auto& e) { store_le32(e, kOptionalHeader + 32, 0); },
       "not a valid PE executable (section alignment is 0)"},
      {"file alignment 0", true, [](auto& e) { store_le32(e, kOptionalHeader + 36, 0); },
       "not a valid PE executable (file alignment 0 is not a power of two from 512 to 65536)"},
      {"file alignment 0, headers full", false, [](auto& e) { store_le32(e, kOptionalHeader + 36, 0); },
       "not a valid PE executable (file alignment 0 is not a power of two from 512 to 65536)"},
      {"file alignment 32, headers full", false, [](auto& e) { store_le32(e, kOptionalHeader + 36, 32); },
       "not a valid PE executable (file alignment 32 is not a power of two from 512 to 65536)"},
      {"raw data pointer wraps when making room", false,
       [](auto& e) { store_le32(e, client_section_header(5) + 20, 0xFFFFFF00u); },
       "not a valid PE executable (section 6 raw data would move beyond 4 GiB)"},
      {"last section claims offset 0", true,
       [](auto& e) {
         store_le32(e, client_section_header(3) + 16, 0);
         // A last section with raw data at offset 0 and size 0 would place .tdata at 0, inside the
         // 0x400 bytes of headers.
         store_le32(e, client_section_header(3) + 20, 0);
       },
       "not a valid PE executable (.tdata would overlap the headers)"},
      {"last section inside the new header's room", false,
       [](auto& e) {
         // At offset 0 it moves to 0x200 with the room, so .tdata would start at 0x400, inside
         // the headers that have grown to 0x600.
         store_le32(e, client_section_header(11) + 16, 0x200);
         store_le32(e, client_section_header(11) + 20, 0);
       },
       "not a valid PE executable (.tdata would overlap the headers)"},
      {"last section in file order is not the last header", true,
       [](auto& e) {
         // .rsrc claims the first 0x200 bytes of .text's raw data.
         store_le32(e, client_section_header(3) + 16, 0x200);
         // .rsrc now ends at 0x600, inside .text's raw data from 0x400. Placement is checked
         // against every section, not only the last header.
         store_le32(e, client_section_header(3) + 20, 0x400);
       },
       "not a valid PE executable (.tdata would overlap the raw data of section 1)"},
      {"no sections", true, [](auto& e) { store_le16(e, kClientPeOffset + 6, 0); },
       "not a valid PE executable (no section to place .tdata after)"},
      {"65535 sections", true, [](auto& e) { store_le16(e, kClientPeOffset + 6, 0xFFFF); },
       "not a valid PE executable (no room for another section)"},
      {"last section near 4 GiB", true, [](auto& e) { store_le32(e, client_section_header(3) + 12, 0xFFFF0000u); },
       "not a valid PE executable (no room for a new section below 4 GiB)"},
      {"ends after the section table", true, [](auto& e) { e.resize(client_section_header(4)); },
       too_small + "4775936 bytes, got 680). This is not a valid 1.12.1 client executable."},
      {"ends after the full section table", false, [](auto& e) { e.resize(client_section_header(12)); },
       too_small + std::to_string(0x48E200) + " bytes, got " + std::to_string(0x3E8 + 0x200) +
           "). This is not a valid 1.12.1 client executable."},
      {"cut inside the last section", true, [](auto& e) { e.resize(0x48E000 - 1); },
       too_small + "4775936 bytes, got 4775935). This is not a valid 1.12.1 client executable."},
      {"new header beyond the end", true,
       [](auto& e) {
         // Room in the headers that the file does not hold: the header write must not reach it.
         // One section whose few bytes end the file, so .tdata lands one alignment on.
         store_le16(e, kClientPeOffset + 6, 1);
         store_le32(e, client_section_header(0) + 20, client_section_header(1) + 10);
         store_le32(e, client_section_header(0) + 16, 10);
         // client_section_header(1) is 0x230. The only section's 10 raw bytes run from 0x23A to
         // 0x244, where the file now ends. The new header would need bytes up to 0x258.
         e.resize(client_section_header(1) + 20);
       },
       "bad PE header offset"},
      {"not a PE file", true, [](auto& e) { e[0] = 0; }, "not a valid PE executable (missing DOS header)"},
  };
  // Each case starts from a fresh image of its own layout.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto exe = make_client_pe(c.room);
    c.damage(exe);
    auto ok = add_tdata_section(exe);
    ASSERT_FALSE(ok);
    EXPECT_EQ(ok.error(), c.message);
  }
}

TEST(TdataSection, FileAlignmentIsAPowerOfTwoFrom512To64KiB) {
  // The values cover non-powers of two (511, 0x300), powers of two outside the range (1, 32, 256,
  // 0x20000) and values near the top of 32 bits.
  for (std::uint32_t alignment : {1u, 32u, 256u, 511u, 0x300u, 0x20000u, 0x7FFF0000u, 0xFFFE0000u, 0xFFFFFFFFu}) {
    for (bool room : {true, false}) {
      SCOPED_TRACE(std::to_string(alignment) + (room ? " room" : " full"));
      auto exe = make_client_pe(room);
      store_le32(exe, kOptionalHeader + 36, alignment);
      const auto before = exe;
      auto ok = add_tdata_section(exe);
      ASSERT_FALSE(ok);
      EXPECT_EQ(ok.error(), "not a valid PE executable (file alignment " + std::to_string(alignment) +
                                " is not a power of two from 512 to 65536)");
      // The alignment is refused before any header growth or file growth is kept.
      EXPECT_TRUE(exe == before) << "nothing is inserted or grown before the refusal";
    }
  }
}

TEST(TdataSection, ARefusedPlacementLeavesTheBufferAlone) {
  // Full headers: the room step would insert bytes before the overlap is known.
  auto exe = make_client_pe(false);
  // Header 11 now claims 0x200 bytes at 0x400, where section 1's raw data begins.
  store_le32(exe, client_section_header(11) + 16, 0x200);
  store_le32(exe, client_section_header(11) + 20, 0x400);
  const auto before = exe;
  auto ok = add_tdata_section(exe);
  ASSERT_FALSE(ok);
  EXPECT_EQ(ok.error(), "not a valid PE executable (.tdata would overlap the raw data of section 1)");
  // Equality byte for byte shows the bytes inserted for the full headers were not kept after the
  // refusal.
  EXPECT_TRUE(exe == before);
}

}  // namespace
}  // namespace gf
