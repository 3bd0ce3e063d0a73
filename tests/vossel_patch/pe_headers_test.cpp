/*
 * Tests parse_pe_headers against the fixture client image. First it checks that the offsets and
 * header fields read from an intact image match the fixture layout, in both the room and the full
 * variant. Then each damaged copy must fail with its exact message. The damages are ordered from
 * the DOS header, through the e_lfanew offset at 0x3C and the signature, to the optional header
 * and the section table.
 */
#include "vossel_patch/pe_headers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "common/bytes.h"
#include "support/pe_fixture.h"

namespace gf {
namespace {

using test::kClientPeOffset;
using test::kClientSectionTable;
using test::make_client_pe;

TEST(PeHeaders, ReadsTheClientLayout) {
  for (bool room : {true, false}) {
    SCOPED_TRACE(room);
    const auto exe = make_client_pe(room);
    auto h = parse_pe_headers(exe);
    ASSERT_TRUE(h) << h.error();
    // 0x110 is the offset stored at 0x3C. The optional header follows the 4-byte signature and the
    // 20-byte file header: 0x110 + 24 = 0x128. The section table follows a 0xE0-byte optional
    // header: 0x128 + 0xE0 = 0x208.
    EXPECT_EQ(h->pe_offset, 0x110u);
    EXPECT_EQ(h->optional_header_offset, 0x128u);
    EXPECT_EQ(h->section_table_offset, 0x208u);
    EXPECT_EQ(h->section_count, test::client_section_count(room));
    EXPECT_EQ(h->section_alignment, 0x1000u);
    EXPECT_EQ(h->file_alignment, 0x200u);
    EXPECT_EQ(h->size_of_headers, 0x400u);
  }
}


TEST(PeHeaders, MalformedFilesGiveTheirMessage) {
  // The end of the room layout's section table, at 40 bytes per header. It is used for both the
  // one-byte-short failure and the exact-end success below.
  const std::size_t table_end = kClientSectionTable + 40 * test::client_section_count(true);
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    const char* message;
  };
  // A value at 0x3C of size − 23 leaves one byte too few for the 24 bytes of signature and file
  // header. A file cut before the optional header magic gives the generic read error, not the
  // 32-bit message. A huge section count or optional header size must fail as a truncated table,
  // not as an out-of-range read.
  const Case cases[] = {
      {"63 bytes", [](auto& e) { e.resize(63); }, "not a valid PE executable (missing DOS header)"},
      {"empty", [](auto& e) { e.clear(); }, "not a valid PE executable (missing DOS header)"},
      {"no MZ", [](auto& e) { e[1] = 'X'; }, "not a valid PE executable (missing DOS header)"},
      {"64 bytes, offset past the end", [](auto& e) { e.resize(64); }, "not a valid PE executable (missing PE signature)"},
      {"offset at the very end", [](auto& e) { store_le32(e, 0x3C, static_cast<std::uint32_t>(e.size() - 23)); },
       "not a valid PE executable (missing PE signature)"},
      {"offset near 4 GiB", [](auto& e) { store_le32(e, 0x3C, 0xFFFFFFF0u); }, "not a valid PE executable (missing PE signature)"},
      {"wrong signature", [](auto& e) { e[kClientPeOffset + 2] = 'X'; }, "not a valid PE executable (missing PE signature)"},
      {"PE32+", [](auto& e) { store_le16(e, kClientPeOffset + 24, 0x20B); }, "not a 32-bit PE executable"},
      {"ends after the file header", [](auto& e) { e.resize(kClientPeOffset + 24); }, "bad PE header offset"},
      {"ends inside the optional header", [](auto& e) { e.resize(kClientPeOffset + 24 + 40); }, "bad PE header offset"},
      {"ends inside the section table", [&](auto& e) { e.resize(table_end - 1); },
       "not a valid PE executable (truncated section table)"},
      {"section count beyond the file", [](auto& e) { store_le16(e, kClientPeOffset + 6, 0xFFFF); e.resize(0x10000); },
       "not a valid PE executable (truncated section table)"},
      {"optional header size beyond the file", [](auto& e) { store_le16(e, kClientPeOffset + 20, 0xFFFF); e.resize(0x10000); },
       "not a valid PE executable (truncated section table)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto exe = make_client_pe();
    c.damage(exe);
    auto h = parse_pe_headers(exe);
    // error() is only read once the result is known to be a failure.
    ASSERT_FALSE(h);
    EXPECT_EQ(h.error(), c.message);
  }

  // A file that ends right after its section table still parses.
  auto exe = make_client_pe();
  // Exactly table_end bytes: the section table is the last part of the file this parse needs, so
  // section raw data is not required here.
  exe.resize(table_end);
  EXPECT_TRUE(parse_pe_headers(exe));
}

}  // namespace
}  // namespace gf
