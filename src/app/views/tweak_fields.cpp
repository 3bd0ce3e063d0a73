/*
 * Holds the table of the ten Vanilla Tweaks rows and the accessors that read and write a Tweaks
 * through it. Each row gives its text keys, a member pointer to its inverted flag, its kind of
 * value, a member pointer to that value, and the value's range and drag speed. The accessors
 * dispatch on the kind, so the tweak grid handles every row alike.
 */
#include "app/views/tweak_fields.h"

#include <algorithm>
#include <cmath>

namespace gf {

const std::array<TweakField, 10>& tweak_fields() {
  // Built once on first call; the order here is the order of the grid. Rows that give only keys
  // and a flag leave the remaining members to TweakField's defaults. Every row other than the
  // Optional one needs a non-null flag pointer, because tweak_applied dereferences it.
  static const std::array<TweakField, 10> fields = {{
      {"vanilla.fov", "vanilla.fov_desc", &Tweaks::no_fov, TweakValue::Decimal, &Tweaks::fov, nullptr, 0.5f, 3.5f, 1},
      {"vanilla.farclip", "vanilla.farclip_desc", &Tweaks::no_farclip, TweakValue::Decimal, &Tweaks::farclip, nullptr,
       100, 10000, 1},
      {"vanilla.frilldistance", "vanilla.frilldistance_desc", &Tweaks::no_frilldistance, TweakValue::Decimal,
       &Tweaks::frilldistance, nullptr, 0, 1000, 1},
      {"vanilla.sound_in_background", "vanilla.sound_in_background_desc", &Tweaks::no_sound_in_background},
      {"vanilla.soundchannels", "vanilla.soundchannels_desc", &Tweaks::no_soundchannels, TweakValue::Whole, nullptr,
       &Tweaks::soundchannels, 1, 999, 0.25f},
      {"vanilla.quickloot", "vanilla.quickloot_desc", &Tweaks::no_quickloot},
      {"vanilla.nameplatedistance", "vanilla.nameplatedistance_desc", &Tweaks::no_nameplatedistance,
       TweakValue::Decimal, &Tweaks::nameplatedistance, nullptr, 5, 200, 1},
      {"vanilla.largeaddressaware", "vanilla.largeaddressaware_desc", &Tweaks::no_largeaddressaware},
      {"vanilla.cameraskipfix", "vanilla.cameraskipfix_desc", &Tweaks::no_cameraskipfix},
      {"vanilla.maxcameradistance", "vanilla.maxcameradistance_desc", nullptr, TweakValue::Optional, nullptr, nullptr,
       0, 1000, 1},
  }};
  return fields;
}

bool tweak_applied(const Tweaks& tweaks, const TweakField& field) {
  // The Optional row has no flag; whether it is applied is whether maxcameradistance holds a
  // value, and its null flag pointer must never be reached.
  if (field.value == TweakValue::Optional) return tweaks.maxcameradistance.has_value();
  // The stored flags are inverted: a tweak is applied while its "no" flag is false.
  return !(tweaks.*field.disabled);
}

void set_tweak_applied(Tweaks& tweaks, const TweakField& field, bool applied) {
  if (field.value == TweakValue::Optional) {
    if (applied) {
      // Turning the row on always starts from kMaxCameraDistanceStart, not from any earlier value;
      // turning it off drops the value.
      tweaks.maxcameradistance = kMaxCameraDistanceStart;
    } else {
      tweaks.maxcameradistance.reset();
    }
    return;
  }
  tweaks.*field.disabled = !applied;
}

double tweak_value(const Tweaks& tweaks, const TweakField& field) {
  switch (field.value) {
    case TweakValue::Decimal:
      return tweaks.*field.decimal;
    case TweakValue::Whole:
      return tweaks.*field.whole;
    case TweakValue::Optional:
      // While the row is off, the editor would show the start value.
      return tweaks.maxcameradistance.value_or(kMaxCameraDistanceStart);
    case TweakValue::None:
      break;
  }
  return 0;
}

void set_tweak_value(Tweaks& tweaks, const TweakField& field, double value) {
  // std::clamp returns NaN unchanged, so without this check a NaN would be stored.
  if (std::isnan(value)) return;
  const double bounded = std::clamp(value, static_cast<double>(field.min), static_cast<double>(field.max));
  switch (field.value) {
    case TweakValue::Decimal:
      tweaks.*field.decimal = static_cast<float>(bounded);
      break;
    case TweakValue::Whole:
      // Clamped first, then rounded half away from zero: for soundchannels 2.5 becomes 3 and
      // 1000.4 becomes 999.
      tweaks.*field.whole = static_cast<std::int32_t>(std::lround(bounded));
      break;
    case TweakValue::Optional:
      tweaks.maxcameradistance = static_cast<float>(bounded);
      break;
    case TweakValue::None:
      break;
  }
}

}  // namespace gf
