#include "vossel_patch/server_patch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "pe_oracle.h"
#include "support/pe_fixture.h"

namespace gf {
namespace {

using test::kClientPeOffset;
using test::kClientSectionTable;
using test::make_client_pe;

// The two code caves the server patch writes into the client's new section, byte for byte:
// the hardcore chat cave (85 bytes at 0x48E000) and the set-unit cave (295 bytes at 0x48E060).
const std::string kBlockA =
    "48 41 52 44 43 4F 52 45 00 00 00 00 43 48 41 54 "
    "5F 4D 53 47 5F 48 41 52 44 43 4F 52 45 00 00 00 "
    "57 8B DA 8B F9 C7 45 94 00 60 D0 00 C7 45 90 5E "
    "00 00 00 E9 77 97 79 FF 00 00 00 00 00 00 00 00 "
    "68 08 46 84 00 83 7D F0 5E 75 05 B9 1F 02 00 00 "
    "E9 43 51 79 FF ";
const std::string kBlockB =
    "55 89 E5 83 EC 10 85 D2 53 56 57 89 CF 0F 84 A2 "
    "00 00 00 89 D0 85 C0 0F 8C 98 00 00 00 3B 05 94 "
    "DE C0 00 0F 8F 8C 00 00 00 8B 0D 90 DE C0 00 8B "
    "04 81 85 C0 89 45 F0 74 7C 8B 40 04 85 C0 7C 75 "
    "3B 05 6C DE C0 00 7F 6D 8B 15 68 DE C0 00 8B 1C "
    "82 85 DB 74 60 8B 43 08 6A 00 50 89 F9 E8 FE 6E "
    "A6 FF 89 C1 E8 87 12 A0 FF 89 C6 85 F6 74 46 8B "
    "55 F0 53 89 F1 E8 D6 36 77 FF 8B 17 56 89 F9 FF "
    "92 90 00 00 00 89 F8 99 52 50 68 A0 62 50 00 89 "
    "F1 E8 BA BA A0 FF 6A 01 6A 01 68 00 00 80 3F 6A "
    "00 6A FF 6A 00 6A FF 89 F1 E8 92 C0 A0 FF 89 F1 "
    "E8 8B A2 A0 FF 5F 5E 5B 89 EC 5D C3 90 90 90 90 "
    "BA 02 00 00 00 89 F1 E8 D4 D2 9E FF 83 F8 03 75 "
    "43 BA 02 00 00 00 89 F1 E8 E3 D4 9E FF E8 6E 41 "
    "70 FF 56 8B B7 D4 00 00 00 31 D2 39 D6 89 97 E0 "
    "03 00 00 89 97 E4 03 00 00 89 97 F0 03 00 00 5E "
    "0F 84 D3 FC 7F FF 89 C2 89 F9 E8 F1 FE FF FF E9 "
    "C5 FC 7F FF BA 02 00 00 00 E9 A0 FC 7F FF 90 90 "
    "90 90 90 90 90 90 90 ";

struct ExpectedRow {
  std::size_t offset;
  std::string hex;
};

// The byte patches in their order; the last two belong to "1172" only.
const std::vector<ExpectedRow> kRows = {
    {0x2F113A, "EB 19"},  // 1 language barrier fix
    {0x2F1158, "03"},  // 2 language barrier fix
    {0x2F11A7, "03"},  // 3 language barrier fix
    {0x2F11F0, "EB B2"},  // 4 language barrier fix
    {0x2093B0, "90 90 90 90 90 90"},  // 5 pvp rank check removal
    {0x706E5, "FE"},  // 6 dwarf mage hackfix removal
    {0x706EB, "FE"},  // 7 dwarf mage hackfix removal
    {0x7075D, "FE"},  // 8 dwarf mage hackfix removal
    {0x70763, "FE"},  // 9 dwarf mage hackfix removal
    {0x59289, "40"},  // 10 textemote race check
    {0x57C81, "40"},  // 11 textemote load check
    {0x40C448, "00 00 24 42"},  // 12 nameplate distance
    {0x126, "2F 01"},  // 13 large address aware
    {0x5728C, "38 5D 83 00"},  // 14 software sound channels
    {0x57250, "38 5D 83 00"},  // 15 hardware sound channels
    {0x572C8, "6C 5C 83 00"},  // 16 sound memory cache
    {0x3A4869, "14"},  // 17 sound in background
    {0x9B0B8, "5F"},  // 18 hardcore chat
    {0x9B193, "E9 A8 AE 86"},  // 19 hardcore chat
    {0x9F7A5, "70 53 56 33 F6 E9 71 68 86 00"},  // 20 hardcore chat
    {0x9F864, "94"},  // 21 hardcore chat
    {0x9F878, "0E"},  // 22 hardcore chat
    {0x9F887, "90"},  // 23 hardcore chat
    {0x11BAE1, "0C 60 D0"},  // 24 hardcore chat
    {0x48E000, kBlockA},  // 25 hardcore chat codecave
    {0x3E5B83, "C7 05 A4 98 CE 00 D4 E2 E7 FF C2 04 00"},  // 26 blue child moon
    {0x2D2095, "00 00 80 3F"},  // 27 blue child moon timer
    {0x105E19, "E9 02 03 80 00"},  // 28 setunit codecave jump
    {0x48E060, kBlockB},  // 29 setunit main codecave
};

std::vector<std::uint8_t> text_bytes(std::string_view text) { return {text.begin(), text.end()}; }

struct VersionCase {
  std::string version;
  std::size_t rows;
  std::uint16_t build;
  std::string build_text, version_text, date_text;
  std::vector<std::string> labels;
};

const std::vector<std::string> kCommonLabels = {
    "tdata section",           "language barrier fix",    "pvp rank check removal", "dwarf mage hackfix removal",
    "textemote race check",    "textemote load check",    "nameplate distance",     "large address aware",
    "software sound channels", "hardware sound channels", "sound memory cache",     "sound in background",
    "hardcore chat",           "hardcore chat codecave",  "blue child moon",        "blue child moon timer"};

std::vector<std::string> labels_with(std::vector<std::string> extra) {
  auto labels = kCommonLabels;
  labels.insert(labels.end(), extra.begin(), extra.end());
  return labels;
}

const VersionCase kVersions[] = {
    {"1172", 29, 7207, "7207", "1.17.2", "May 20 2024",
     labels_with({"setunit codecave jump", "setunit main codecave", "net version", "visual version"})},
    {"1171", 27, 7100, "7100", "1.17.1", "Jan 10 2024", labels_with({"net version", "visual version"})},
};

constexpr std::size_t kBuildOffset = 0x1B2122;
constexpr std::size_t kBuildTextOffset = 0x437BFC;
constexpr std::size_t kVersionTextOffset = 0x437C04;
constexpr std::size_t kDateTextOffset = 0x434798;
constexpr std::size_t kProjectPatternOffset = 0x45CCD8;
constexpr std::size_t kChatPatternOffset = 0x45CC9C;
const std::string kProjectPattern = GF_HOST_PATTERN_PROJECT;
const std::string kChatPattern = GF_HOST_PATTERN_CHAT;

void PrintTo(const VersionCase& v, std::ostream* os) { *os << "version " << v.version; }

class ServerPatch : public ::testing::TestWithParam<VersionCase> {};

TEST_P(ServerPatch, WritesEveryRowAndStampOfTheVersion) {
  const VersionCase& v = GetParam();
  for (bool room : {true, false}) {
    SCOPED_TRACE(room ? "headers with room" : "full headers");
    auto original = make_client_pe(room);
    auto exe = original;
    auto labels = apply_server_patch(exe, v.version);
    ASSERT_TRUE(labels) << labels.error();
    original.resize(exe.size(), 0);  // the new section's raw data starts out zero
    EXPECT_EQ(*labels, v.labels);

    for (std::size_t i = 0; i < kRows.size(); ++i) {
      SCOPED_TRACE("row " + std::to_string(i + 1));
      const auto bytes = test::hex_bytes(kRows[i].hex);
      if (i < v.rows) {
        EXPECT_EQ(test::bytes_at(exe, kRows[i].offset, bytes.size()), bytes);
      } else if (room) {
        EXPECT_EQ(test::bytes_at(exe, kRows[i].offset, bytes.size()), test::bytes_at(original, kRows[i].offset, bytes.size()))
            << "written for a version it does not belong to";
      }
    }

    EXPECT_EQ(load_le16(exe, kBuildOffset), v.build);
    EXPECT_EQ(test::bytes_at(exe, kBuildTextOffset, 4), text_bytes(v.build_text));
    EXPECT_EQ(test::bytes_at(exe, kVersionTextOffset, 6), text_bytes(v.version_text));
    EXPECT_EQ(test::bytes_at(exe, kDateTextOffset, 11), text_bytes(v.date_text));
    if (room) {
      // The texts are written without a terminating zero.
      EXPECT_EQ(exe[kBuildTextOffset + 4], original[kBuildTextOffset + 4]);
      EXPECT_EQ(exe[kVersionTextOffset + 6], original[kVersionTextOffset + 6]);
      EXPECT_EQ(exe[kDateTextOffset + 11], original[kDateTextOffset + 11]);
    }

    // Each host pattern is followed by exactly one zero byte.
    for (auto [offset, pattern] : {std::pair{kProjectPatternOffset, kProjectPattern}, std::pair{kChatPatternOffset, kChatPattern}}) {
      SCOPED_TRACE(pattern);
      auto expected = text_bytes(pattern);
      expected.push_back(0);
      EXPECT_EQ(test::bytes_at(exe, offset, expected.size()), expected);
      if (room) {
        EXPECT_EQ(exe[offset + expected.size()], original[offset + expected.size()]);
      }
    }

    // An independent reader still takes the result for a valid PE with the new section at the end.
    const auto view = test::read_with_pefile(exe);
    ASSERT_EQ(view.sections.size(), test::client_section_count(room) + 1);
    EXPECT_EQ(view.sections.back().name, ".tdata");
    EXPECT_EQ(view.file_size, view.sections.back().raw_pointer + view.sections.back().raw_size);
    EXPECT_EQ(view.characteristics, 0x012Fu);  // large address aware added
  }
}

TEST_P(ServerPatch, ChangesNothingElse) {
  const VersionCase& v = GetParam();
  const auto original = make_client_pe(true);
  auto exe = original;
  ASSERT_TRUE(apply_server_patch(exe, v.version));
  ASSERT_EQ(exe.size(), 0x4AE000u);

  // What may differ: the header fields of the new section, the rows, the stamps.
  std::vector<std::pair<std::size_t, std::size_t>> written = {
      {kClientPeOffset + 6, 2}, {kClientPeOffset + 24 + 56, 4}, {kClientSectionTable + 4 * 40, 40},
      {kBuildOffset, 2}, {kBuildTextOffset, 4}, {kVersionTextOffset, 6}, {kDateTextOffset, 11},
      {kProjectPatternOffset, kProjectPattern.size() + 1}, {kChatPatternOffset, kChatPattern.size() + 1}};
  for (std::size_t i = 0; i < v.rows; ++i) written.emplace_back(kRows[i].offset, test::hex_bytes(kRows[i].hex).size());

  auto expected = original;
  expected.resize(exe.size(), 0);
  for (auto [at, n] : written) std::copy_n(exe.begin() + at, n, expected.begin() + at);
  EXPECT_TRUE(exe == expected);
}

TEST_P(ServerPatch, RunningTwiceGivesTheSameBytes) {
  const VersionCase& v = GetParam();
  for (bool room : {true, false}) {
    SCOPED_TRACE(room);
    auto exe = make_client_pe(room);
    ASSERT_TRUE(apply_server_patch(exe, v.version));
    const auto once = exe;
    auto again = apply_server_patch(exe, v.version);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, v.labels);
    EXPECT_TRUE(exe == once);
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, ServerPatch, ::testing::ValuesIn(kVersions),
                         [](const auto& info) { return "v" + info.param.version; });

TEST(ServerPatchErrors, UnknownVersionChangesNothing) {
  for (std::string version : {"1173", "", "1172 ", "117", "v1172"}) {
    SCOPED_TRACE(version);
    auto exe = make_client_pe();
    const auto before = exe;
    auto labels = apply_server_patch(exe, version);
    ASSERT_FALSE(labels);
    EXPECT_EQ(labels.error(), "no server patch defined for version " + version);
    EXPECT_TRUE(exe == before);
  }
}

TEST(ServerPatchErrors, ShortExecutablesNameTheBytesTheyNeed) {
  // A client that holds only its code section: .tdata lands at 0x3F6400, so the first code cave
  // (0x48E000 + 85 bytes) lies beyond the grown file.
  auto code_only = make_client_pe();
  store_le16(code_only, kClientPeOffset + 6, 1);
  code_only.resize(0x3F6400);
  auto labels = apply_server_patch(code_only, "1172");
  ASSERT_FALSE(labels);
  EXPECT_EQ(labels.error(),
            "WoW.exe is too small to apply the server patch (needs at least 4776021 bytes, got 4285440). "
            "This is not a valid 1.12.1 client executable.");

  // A client cut short inside its last section is not padded up and patched.
  auto cut = make_client_pe();
  cut.resize(0x300000);
  labels = apply_server_patch(cut, "1171");
  ASSERT_FALSE(labels);
  EXPECT_EQ(labels.error(),
            "WoW.exe is too small to apply the server patch (needs at least 4775936 bytes, got 3145728). "
            "This is not a valid 1.12.1 client executable.");

  std::vector<std::uint8_t> not_pe(0x500000, 0x90);
  labels = apply_server_patch(not_pe, "1172");
  ASSERT_FALSE(labels);
  EXPECT_EQ(labels.error(), "not a valid PE executable (missing DOS header)");
}

}  // namespace
}  // namespace gf
