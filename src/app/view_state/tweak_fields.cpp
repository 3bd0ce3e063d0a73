/*
 * Builds the fixed table of tweak fields once, then reads and writes Tweaks through it. Each field
 * holds member pointers into Tweaks: a disable switch, plus a float or int32 member picked by its
 * value kind. The camera distance lives in an optional instead, and its presence means the tweak
 * is applied. The setters keep values within each field's min and max.
 */
#include "app/view_state/tweak_fields.h"

#include <algorithm>
#include <cmath>

namespace gf {

namespace {

// The base of every field: its keys and its switch, with no value editor.
TweakField switch_only(std::string_view label, std::string_view hover, bool Tweaks::*disabled) {
  TweakField field;
  field.label_key = label;
  field.hover_key = hover;
  field.disabled = disabled;
  return field;
}

TweakField decimal(std::string_view label, std::string_view hover, bool Tweaks::*disabled, float Tweaks::*value,
                   float min, float max) {
  TweakField field = switch_only(label, hover, disabled);
  field.value = TweakValue::Decimal;
  field.decimal = value;
  field.min = min;
  field.max = max;
  return field;
}

TweakField whole(std::string_view label, std::string_view hover, bool Tweaks::*disabled, std::int32_t Tweaks::*value,
                 float min, float max, float speed) {
  TweakField field = switch_only(label, hover, disabled);
  field.value = TweakValue::Whole;
  field.whole = value;
  field.min = min;
  field.max = max;
  field.speed = speed;
  return field;
}

// Has neither a switch nor a value pointer; the functions below reach maxcameradistance directly.
TweakField optional_value(std::string_view label, std::string_view hover, float min, float max) {
  TweakField field = switch_only(label, hover, nullptr);
  field.value = TweakValue::Optional;
  field.min = min;
  field.max = max;
  return field;
}

}  // namespace

const std::array<TweakField, 10>& tweak_fields() {
  // Built on the first call and shared after that; its order is the grid order.
  static const std::array<TweakField, 10> fields = {
      decimal("vanilla.fov", "vanilla.fov_desc", &Tweaks::no_fov, &Tweaks::fov, 0.5f, 3.5f),
      decimal("vanilla.farclip", "vanilla.farclip_desc", &Tweaks::no_farclip, &Tweaks::farclip, 100, 10000),
      decimal("vanilla.frilldistance", "vanilla.frilldistance_desc", &Tweaks::no_frilldistance, &Tweaks::frilldistance,
              0, 1000),
      switch_only("vanilla.sound_in_background", "vanilla.sound_in_background_desc", &Tweaks::no_sound_in_background),
      whole("vanilla.soundchannels", "vanilla.soundchannels_desc", &Tweaks::no_soundchannels, &Tweaks::soundchannels, 1,
            999, 0.25f),
      switch_only("vanilla.quickloot", "vanilla.quickloot_desc", &Tweaks::no_quickloot),
      decimal("vanilla.nameplatedistance", "vanilla.nameplatedistance_desc", &Tweaks::no_nameplatedistance,
              &Tweaks::nameplatedistance, 5, 200),
      switch_only("vanilla.largeaddressaware", "vanilla.largeaddressaware_desc", &Tweaks::no_largeaddressaware),
      switch_only("vanilla.cameraskipfix", "vanilla.cameraskipfix_desc", &Tweaks::no_cameraskipfix),
      optional_value("vanilla.maxcameradistance", "vanilla.maxcameradistance_desc", 0, 1000),
  };
  return fields;
}

bool tweak_applied(const Tweaks& tweaks, const TweakField& field) {
  // The optional field ignores its null switch pointer and tests presence instead.
  if (field.value == TweakValue::Optional) return tweaks.maxcameradistance.has_value();
  return !(tweaks.*field.disabled);
}

void set_tweak_applied(Tweaks& tweaks, const TweakField& field, bool applied) {
  if (field.value == TweakValue::Optional) {
    if (applied) {
      // Ticking always restarts from the start value; unticking drops the stored distance.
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
      // An unticked distance shows the start value in its editor.
      return tweaks.maxcameradistance.value_or(kMaxCameraDistanceStart);
    case TweakValue::None:
      break;
  }
  return 0;
}

void set_tweak_value(Tweaks& tweaks, const TweakField& field, double value) {
  // NaN fails every comparison inside clamp and would pass through it, so it is dropped here.
  if (std::isnan(value)) return;
  // Clamp before the cast: soundchannels given 1200.3 stores 999, given 0.2 stores 1, and given
  // 3.5 rounds to 4.
  const double bounded = std::clamp(value, static_cast<double>(field.min), static_cast<double>(field.max));
  switch (field.value) {
    case TweakValue::Decimal:
      tweaks.*field.decimal = static_cast<float>(bounded);
      break;
    case TweakValue::Whole:
      tweaks.*field.whole = static_cast<std::int32_t>(std::lround(bounded));
      break;
    case TweakValue::Optional:
      // Storing a distance also makes the optional present, so it ticks the tweak.
      tweaks.maxcameradistance = static_cast<float>(bounded);
      break;
    case TweakValue::None:
      break;
  }
}

}  // namespace gf
