/*
 * Checks apply_vanilla_tweaks on the executable from make_client_pe: which bytes each tweak
 * writes, in which order, and which labels it returns. tweak_cases holds one row per tweak with
 * its switch, its writes and the sizes its range checks need. all_off and only build Tweaks from
 * those rows. undo copies the written ranges back, so comparing with the original shows whether
 * anything else changed. Further tests cover float encoding, sound channel text, the
 * large-address-aware bit, short files, stopping at the first failure and applying twice.
 */
#include "vanilla_tweaks/vanilla_tweaks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "support/pe_fixture.h"

namespace gf {
namespace {

using test::bytes_at;
using test::hex_bytes;
using test::make_client_pe;

// One expected write: an offset into the file and the bytes as hex pairs, decoded by hex_bytes.
struct Write {
  std::size_t offset;
  std::string hex;
};

// The five blocks the camera skip fix writes, byte for byte, in the order it writes them.
const std::vector<Write> kCameraBlocks = {
    {0x2CCD0, "55 8B 05 48 4E 88 00 8B 0D 44 4E 88 00 E9 33 90 32 00 83 C0 32 83 C1 32 3B 0D A8 EB C4 00 7E 03 83 E9 01 3B 05 AC EB C4 00 7E 03 83 E8 01 83 E9 32 83 E8 32 89 05 48 4E 88 00 89 0D 44 4E 88 00 5D EB 0D"},
    {0x2D326, "E9 B1 8A 32 00"},
    {0x2D334, "8B 35 48 4E 88 00"},
    {0x355D15, "83 F8 32 7D 03 83 C0 01 83 F9 32 7D 03 83 C1 01 E9 B8 6F CD FF"},
    {0x355DDC, "8D 4D F0 51 FF 35 00 4E 88 00 FF 15 50 F6 7F 00 8B 45 F0 8B 15 44 4E 88 00 E9 35 75 CD FF"},
};

// One row per tweak, in the order applied, with the defaults' bytes (fov 1.925, farclip 10000,
// frilldistance 300, soundchannels 64, nameplatedistance 41) and the figures each range check
// names. The large-address-aware byte is ORed, so its expected value comes from the fixture.
struct TweakCase {
  const char* label;
  // Switches the tweak on or off in a Tweaks. For max camera distance, on means a value of 50.
  std::function<void(Tweaks&, bool)> set_on;
  std::vector<Write> writes;
  // Each need is a write's offset plus its length. For example, farclip writes 4 bytes at 0x40FED8
  // (4259544), so it needs 4259548.
  std::vector<std::uint64_t> needs;  // in the order checked
};

// Order matters: tests compare returned labels with this order, and one test takes row 6 by index.
const std::vector<TweakCase>& tweak_cases() {
  static const std::vector<TweakCase> cases = {
      {"large address aware", [](Tweaks& t, bool on) { t.no_largeaddressaware = !on; }, {{0x126, "2F"}}, {296}},
      {"farclip increase", [](Tweaks& t, bool on) { t.no_farclip = !on; }, {{0x40FED8, "00 40 1C 46"}}, {4259548}},
      {"widescreen FoV fix", [](Tweaks& t, bool on) { t.no_fov = !on; }, {{0x4089B4, "66 66 F6 3F"}}, {4229560}},
      {"frilldistance (grass distance) increase", [](Tweaks& t, bool on) { t.no_frilldistance = !on; },
       {{0x467958, "00 00 96 43"}}, {4618588}},
      {"sound in background", [](Tweaks& t, bool on) { t.no_sound_in_background = !on; }, {{0x3A4869, "27"}}, {3819626}},
      {"software sound channels default increase", [](Tweaks& t, bool on) { t.no_soundchannels = !on; },
       {{0x435D38, "36 34 00"}}, {4414780}},
      {"quickloot reverse", [](Tweaks& t, bool on) { t.no_quickloot = !on; }, {{0xC1ECF, "75"}, {0xC2B25, "75"}},
       {794320, 797478}},
      {"nameplate range", [](Tweaks& t, bool on) { t.no_nameplatedistance = !on; }, {{0x40C448, "00 00 24 42"}},
       {4244556}},
      {"max camera distance",
       [](Tweaks& t, bool on) { t.maxcameradistance = on ? std::optional<float>(50.0f) : std::nullopt; },
       {{0x4089A4, "00 00 48 42"}}, {4229544}},
      {"camera skip glitch fix", [](Tweaks& t, bool on) { t.no_cameraskipfix = !on; }, kCameraBlocks,
       {183571, 185131, 185146, 3497258, 3497466}},
  };
  return cases;
}

// Every switch off and the camera distance unset; with this, apply_vanilla_tweaks is expected to
// change nothing.
Tweaks all_off() {
  Tweaks t;
  for (const auto& c : tweak_cases()) c.set_on(t, false);
  return t;
}

// All other tweaks stay off, so only this row's checks and writes run.
Tweaks only(const TweakCase& c) {
  Tweaks t = all_off();
  c.set_on(t, true);
  return t;
}

// Must match apply_vanilla_tweaks' message word for word, since the tests compare with EXPECT_EQ.
std::string too_small(std::uint64_t needed, std::uint64_t got) {
  return "WoW.exe is too small to patch (needs at least " + std::to_string(needed) + " bytes, got " + std::to_string(got) +
         "). This is not a valid 1.12.1 client executable.";
}

// `exe` with the writes of the given tweaks undone from `original`; equal to `original` when
// nothing else was touched.
std::vector<std::uint8_t> undo(std::vector<std::uint8_t> exe, const std::vector<std::uint8_t>& original,
                               const std::vector<const TweakCase*>& applied) {
  // Restores each write's range from original, with its length taken from the decoded hex. Both
  // vectors must reach offset plus that length.
  for (const auto* c : applied) {
    for (const auto& w : c->writes) {
      const auto n = hex_bytes(w.hex).size();
      std::copy_n(original.begin() + w.offset, n, exe.begin() + w.offset);
    }
  }
  return exe;
}

// Default Tweaks leave maxcameradistance unset, so that row must be skipped and its four bytes
// kept.
TEST(VanillaTweaks, DefaultsApplyEveryTweakButTheCameraDistance) {
  const auto original = make_client_pe();
  auto exe = original;
  auto labels = apply_vanilla_tweaks(exe, Tweaks{});
  ASSERT_TRUE(labels) << labels.error();

  std::vector<std::string> expected_labels;
  std::vector<const TweakCase*> applied;
  for (const auto& c : tweak_cases()) {
    if (std::string(c.label) == "max camera distance") {
      EXPECT_EQ(bytes_at(exe, 0x4089A4, 4), bytes_at(original, 0x4089A4, 4));
      continue;
    }
    expected_labels.push_back(c.label);
    applied.push_back(&c);
    for (const auto& w : c.writes) {
      SCOPED_TRACE(c.label);
      const auto bytes = hex_bytes(w.hex);
      EXPECT_EQ(bytes_at(exe, w.offset, bytes.size()), bytes) << "at " << w.offset;
    }
  }
  EXPECT_EQ(*labels, expected_labels);
  EXPECT_EQ(exe.size(), original.size());
  // undo restores only the tweaks' ranges, so any other changed byte fails this check.
  EXPECT_TRUE(undo(exe, original, applied) == original) << "bytes outside the tweaks changed";
  // The text "64" and its zero leave the fourth byte of the sound channel room alone.
  EXPECT_EQ(exe[0x435D3B], original[0x435D3B]);
}

// For each row, every other tweak is on and this one is off. Its bytes must stay and its label
// must be missing.
TEST(VanillaTweaks, EachSwitchLeavesOnlyItsOwnTweakOut) {
  const auto original = make_client_pe();
  for (const auto& off : tweak_cases()) {
    SCOPED_TRACE(off.label);
    Tweaks t;
    // The camera distance is off by default, so it is set here to count among the others.
    t.maxcameradistance = 50.0f;
    off.set_on(t, false);
    auto exe = original;
    auto labels = apply_vanilla_tweaks(exe, t);
    ASSERT_TRUE(labels) << labels.error();

    std::vector<std::string> expected;
    std::vector<const TweakCase*> applied;
    for (const auto& c : tweak_cases()) {
      // Rows are compared by address, since the labels are only compared as text elsewhere.
      if (&c == &off) continue;
      expected.push_back(c.label);
      applied.push_back(&c);
    }
    EXPECT_EQ(*labels, expected);
    for (const auto& w : off.writes) {
      const auto n = hex_bytes(w.hex).size();
      EXPECT_EQ(bytes_at(exe, w.offset, n), bytes_at(original, w.offset, n)) << "at " << w.offset;
    }
    EXPECT_TRUE(undo(exe, original, applied) == original);
  }
}

TEST(VanillaTweaks, EverySwitchSetAndNoCameraDistanceChangesNothing) {
  auto exe = make_client_pe();
  const auto before = exe;
  auto labels = apply_vanilla_tweaks(exe, all_off());
  ASSERT_TRUE(labels);
  EXPECT_TRUE(labels->empty());
  EXPECT_TRUE(exe == before);
}

// Floats are stored little-endian. For example, 1.5 is 0x3FC00000, stored as 00 00 C0 3F, and 7000
// is 0x45DAC000, stored as 00 C0 DA 45.
TEST(VanillaTweaks, ValuesAreWrittenAsLittleEndianFloats) {
  Tweaks t = all_off();
  t.no_fov = t.no_farclip = t.no_frilldistance = t.no_nameplatedistance = false;
  t.fov = 1.5f;
  t.farclip = 7000.0f;
  t.frilldistance = 123.25f;
  t.nameplatedistance = 80.0f;
  t.maxcameradistance = 2.5f;
  auto exe = make_client_pe();
  auto labels = apply_vanilla_tweaks(exe, t);
  ASSERT_TRUE(labels);
  // Five labels: the four value tweaks plus max camera distance.
  EXPECT_EQ(labels->size(), 5u);
  EXPECT_EQ(bytes_at(exe, 0x4089B4, 4), hex_bytes("00 00 C0 3F"));
  EXPECT_EQ(bytes_at(exe, 0x40FED8, 4), hex_bytes("00 C0 DA 45"));
  EXPECT_EQ(bytes_at(exe, 0x467958, 4), hex_bytes("00 80 F6 42"));
  EXPECT_EQ(bytes_at(exe, 0x40C448, 4), hex_bytes("00 00 A0 42"));
  EXPECT_EQ(bytes_at(exe, 0x4089A4, 4), hex_bytes("00 00 20 40"));
}

// The value is written as decimal text and a zero byte into a four-byte room, so at most three
// characters fit. 999 and -99 fit; 1000 and -100 fail, and nothing is written.
TEST(VanillaTweaks, SoundChannelsAreDecimalTextOfAtMostThreeCharacters) {
  struct Case {
    std::int32_t value;
    const char* hex;  // nullptr: too long
  };
  const Case cases[] = {
      {64, "36 34 00"},  {128, "31 32 38 00"}, {999, "39 39 39 00"}, {0, "30 00"},
      {-5, "2D 35 00"}, {-99, "2D 39 39 00"}, {1000, nullptr},     {-100, nullptr},
      {std::numeric_limits<std::int32_t>::min(), nullptr},         {std::numeric_limits<std::int32_t>::max(), nullptr},
  };
  Tweaks t = all_off();
  t.no_soundchannels = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    t.soundchannels = c.value;
    const auto original = make_client_pe();
    auto exe = original;
    auto labels = apply_vanilla_tweaks(exe, t);
    if (!c.hex) {
      ASSERT_FALSE(labels);
      EXPECT_EQ(labels.error(), "sound channels value is too long");
      EXPECT_TRUE(exe == original);
      continue;
    }
    ASSERT_TRUE(labels);
    const auto bytes = hex_bytes(c.hex);
    EXPECT_EQ(bytes_at(exe, 0x435D38, bytes.size()), bytes);
    // The rest of the four-byte room stays as it was.
    EXPECT_EQ(bytes_at(exe, 0x435D38 + bytes.size(), 4 - bytes.size()),
              bytes_at(original, 0x435D38 + bytes.size(), 4 - bytes.size()));
  }
}

TEST(VanillaTweaks, LargeAddressAwareSetsOnlyItsBit) {
  Tweaks t = all_off();
  t.no_largeaddressaware = false;
  // Starting bytes with the bit clear, the bit set, and other bits around it. Each must end with
  // 0x20 added and the next byte untouched.
  for (std::uint8_t before : {std::uint8_t{0x0F}, std::uint8_t{0x2F}, std::uint8_t{0x00}, std::uint8_t{0xDF}, std::uint8_t{0xFF}}) {
    SCOPED_TRACE(int{before});
    auto exe = make_client_pe();
    exe[0x126] = before;
    const auto next = exe[0x127];
    ASSERT_TRUE(apply_vanilla_tweaks(exe, t));
    EXPECT_EQ(exe[0x126], before | 0x20);
    EXPECT_EQ(exe[0x127], next);
  }
  // The flag is the client's own PE file header word.
  const auto client = make_client_pe();
  // Joins the two bytes as a little-endian word.
  EXPECT_EQ(client[0x126] | (client[0x127] << 8), test::kClientCharacteristics);
}

// For each check in order, the file is one byte short of that check's need. The error must name
// the need and need - 1, and the file keeps its length.
TEST(VanillaTweaks, ShortFilesFailNamingTheBytesEachCheckNeeds) {
  const auto full = make_client_pe();
  for (const auto& c : tweak_cases()) {
    SCOPED_TRACE(c.label);
    for (std::size_t i = 0; i < c.needs.size(); ++i) {
      const std::uint64_t need = c.needs[i];
      SCOPED_TRACE(need);
      // One byte short: this check fails; every check before it passed.
      std::vector<std::uint8_t> exe(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(need - 1));
      // only() keeps other tweaks off, so no other check can fail first.
      auto labels = apply_vanilla_tweaks(exe, only(c));
      ASSERT_FALSE(labels);
      EXPECT_EQ(labels.error(), too_small(need, need - 1));
      EXPECT_EQ(exe.size(), need - 1);
    }
    // Long enough for the last check: the tweak applies.
    std::vector<std::uint8_t> exe(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.needs.back()));
    auto labels = apply_vanilla_tweaks(exe, only(c));
    ASSERT_TRUE(labels) << labels.error();
    EXPECT_EQ(*labels, std::vector<std::string>{c.label});
  }
}

// 794320 bytes pass the first check (0xC1ECF is 794319, plus one byte), and 797477 bytes are one
// short of the second. Either way the error names 797478 and the first byte is left unwritten.
TEST(VanillaTweaks, QuickLootChecksBothBytesBeforeWritingEither) {
  const auto& quickloot = tweak_cases()[6];
  ASSERT_EQ(std::string(quickloot.label), "quickloot reverse");
  const auto full = make_client_pe();
  for (std::size_t size : {std::size_t{794320}, std::size_t{797477}}) {
    std::vector<std::uint8_t> exe(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
    auto labels = apply_vanilla_tweaks(exe, only(quickloot));
    ASSERT_FALSE(labels);
    EXPECT_EQ(labels.error(), too_small(797478, size));
    EXPECT_EQ(exe[0xC1ECF], full[0xC1ECF]);
  }
}

TEST(VanillaTweaks, TheFirstFailureStopsTheWalk) {
  // Long enough for the large-address-aware flag but not for farclip.
  const auto full = make_client_pe();
  // 0x40FEDB is 4259547, one byte short of farclip's 4259548. The first row has run, but sound in
  // background, later in the order, has not.
  std::vector<std::uint8_t> exe(full.begin(), full.begin() + 0x40FEDB);
  Tweaks t;
  auto labels = apply_vanilla_tweaks(exe, t);
  ASSERT_FALSE(labels);
  EXPECT_EQ(labels.error(), too_small(4259548, 0x40FEDB));
  EXPECT_EQ(exe[0x126], full[0x126] | 0x20);
  EXPECT_EQ(exe[0x3A4869], full[0x3A4869]) << "a later tweak ran";
}

// A second pass must return the same labels and leave the bytes as the first left them, with and
// without the camera distance.
TEST(VanillaTweaks, ApplyingTwiceGivesTheSameBytesAsOnce) {
  for (bool camera_distance : {false, true}) {
    SCOPED_TRACE(camera_distance);
    Tweaks t;
    if (camera_distance) t.maxcameradistance = 50.0f;
    auto exe = make_client_pe();
    auto first = apply_vanilla_tweaks(exe, t);
    ASSERT_TRUE(first);
    const auto once = exe;
    auto second = apply_vanilla_tweaks(exe, t);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *first);
    EXPECT_TRUE(exe == once);
  }
}

}  // namespace
}  // namespace gf
