/*
 * Applies the chosen quality-of-life changes to a client executable held in memory, each at a
 * fixed file offset. Every change is a small helper that either goes through write_tweak_bytes or
 * checks its range with check_patch_range before writing directly. apply_vanilla_tweaks lists all
 * ten as a wanted flag, a label and a closure over the buffer and the settings. It runs the wanted
 * ones in list order and stops at the first failure; changes made before that failure stay in the
 * buffer.
 */
#include "vanilla_tweaks/vanilla_tweaks.h"

#include <array>
#include <bit>
#include <functional>
#include <string>

#include "common/bytes.h"
#include "vanilla_tweaks/camera_skip_fix.h"
#include "vanilla_tweaks/patch_range.h"

namespace gf {
namespace {

constexpr std::uint64_t kCharacteristicsOffset = 0x126;  // the PE file header's Characteristics word
constexpr std::uint8_t kLargeAddressAwareBit = 0x20;
constexpr std::uint64_t kFarclipOffset = 0x40FED8;
constexpr std::uint64_t kFovOffset = 0x4089B4;
constexpr std::uint64_t kFrillDistanceOffset = 0x467958;
constexpr std::uint64_t kSoundInBackgroundOffset = 0x3A4869;
constexpr std::uint8_t kSoundInBackgroundOn = 0x27;
constexpr std::uint64_t kSoundChannelsOffset = 0x435D38;
constexpr std::size_t kSoundChannelsRoom = 4;  // text and zero byte
constexpr std::uint64_t kQuickLootOffset1 = 0xC1ECF;
constexpr std::uint64_t kQuickLootOffset2 = 0xC2B25;
constexpr std::uint8_t kQuickLootReversed = 0x75;
constexpr std::uint64_t kNameplateDistanceOffset = 0x40C448;
constexpr std::uint64_t kMaxCameraDistanceOffset = 0x4089A4;

// The float's bit pattern is stored little-endian; for example, 1.0f is 0x3F800000 and is written
// as the bytes 00 00 80 3F.
Status write_float(std::vector<std::uint8_t>& exe, std::uint64_t offset, float value) {
  std::array<std::uint8_t, 4> bytes{};
  store_le32(bytes.data(), std::bit_cast<std::uint32_t>(value));
  return write_tweak_bytes(exe, offset, bytes);
}

Status write_byte(std::vector<std::uint8_t>& exe, std::uint64_t offset, std::uint8_t value) {
  return write_tweak_bytes(exe, offset, std::array{value});
}

// The room test covers the whole Characteristics word; only its low byte holds the flag.
Status set_large_address_aware(std::vector<std::uint8_t>& exe) {
  if (auto ok = check_patch_range(exe.size(), kCharacteristicsOffset, 2); !ok) return ok;
  // OR sets the flag and keeps every other Characteristics bit as it was.
  exe[kCharacteristicsOffset] |= kLargeAddressAwareBit;
  return {};
}

// The default as decimal text with its zero byte; shorter texts leave the rest of the room alone.
Status write_sound_channels(std::vector<std::uint8_t>& exe, std::int32_t channels) {
  // The whole room is checked first, so even a short text needs all four bytes to exist.
  if (auto ok = check_patch_range(exe.size(), kSoundChannelsOffset, kSoundChannelsRoom); !ok) return ok;
  std::string text = std::to_string(channels);
  text.push_back('\0');
  // The zero byte counts toward the length: 999 becomes "999\0" and fits, while 1000 needs five
  // bytes and is refused before anything is written.
  if (text.size() > kSoundChannelsRoom) return fail("sound channels value is too long");
  std::copy(text.begin(), text.end(), exe.begin() + static_cast<std::ptrdiff_t>(kSoundChannelsOffset));
  return {};
}

// Both bytes are checked before either is written.
Status reverse_quick_loot(std::vector<std::uint8_t>& exe) {
  if (auto ok = check_patch_range(exe.size(), kQuickLootOffset1, 1); !ok) return ok;
  if (auto ok = check_patch_range(exe.size(), kQuickLootOffset2, 1); !ok) return ok;
  // Both sites get the same byte.
  exe[kQuickLootOffset1] = kQuickLootReversed;
  exe[kQuickLootOffset2] = kQuickLootReversed;
  return {};
}

}  // namespace

Result<std::vector<std::string>> apply_vanilla_tweaks(std::vector<std::uint8_t>& exe, const Tweaks& tweaks) {
  // The flag says whether to run the change, and the label is reported only once the change
  // succeeds.
  struct Tweak {
    bool wanted;
    const char* label;
    std::function<Status()> change;
  };
  // In the order in which they are applied.
  const std::array<Tweak, 10> all{{
      {!tweaks.no_largeaddressaware, "large address aware", [&] { return set_large_address_aware(exe); }},
      {!tweaks.no_farclip, "farclip increase", [&] { return write_float(exe, kFarclipOffset, tweaks.farclip); }},
      {!tweaks.no_fov, "widescreen FoV fix", [&] { return write_float(exe, kFovOffset, tweaks.fov); }},
      {!tweaks.no_frilldistance, "frilldistance (grass distance) increase",
       [&] { return write_float(exe, kFrillDistanceOffset, tweaks.frilldistance); }},
      {!tweaks.no_sound_in_background, "sound in background",
       [&] { return write_byte(exe, kSoundInBackgroundOffset, kSoundInBackgroundOn); }},
      {!tweaks.no_soundchannels, "software sound channels default increase",
       [&] { return write_sound_channels(exe, tweaks.soundchannels); }},
      {!tweaks.no_quickloot, "quickloot reverse", [&] { return reverse_quick_loot(exe); }},
      {!tweaks.no_nameplatedistance, "nameplate range",
       [&] { return write_float(exe, kNameplateDistanceOffset, tweaks.nameplatedistance); }},
      {tweaks.maxcameradistance.has_value(), "max camera distance",
       [&] { return write_float(exe, kMaxCameraDistanceOffset, tweaks.maxcameradistance.value_or(0.0f)); }},
      {!tweaks.no_cameraskipfix, "camera skip glitch fix", [&] { return apply_camera_skip_fix(exe); }},
  }};

  std::vector<std::string> labels;
  // Tweaks whose flag is off are skipped without a label.
  for (const Tweak& tweak : all) {
    if (!tweak.wanted) continue;
    // A failure returns no labels, even though earlier tweaks are already in the buffer.
    if (auto ok = tweak.change(); !ok) return fail(ok.error());
    labels.emplace_back(tweak.label);
  }
  return labels;
}

}  // namespace gf
