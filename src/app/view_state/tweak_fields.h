#pragma once
// The ten tweaks of the Vanilla Tweaks grid, in grid order, with the range and
// step of each value editor. The bounds hold for dragged and typed values alike.
#include <array>
#include <cstdint>
#include <string_view>

#include "config/config.h"

namespace gf {

enum class TweakValue {
  None,      // a switch only
  Decimal,   // float field
  Whole,     // int32 field
  Optional,  // maxcameradistance: present = applied
};

struct TweakField {
  std::string_view label_key;
  std::string_view hover_key;
  bool Tweaks::*disabled = nullptr;  // the "no_" switch; none for the optional value
  TweakValue value = TweakValue::None;
  float Tweaks::*decimal = nullptr;
  std::int32_t Tweaks::*whole = nullptr;
  float min = 0;
  float max = 0;
  float speed = 1;
};

const std::array<TweakField, 10>& tweak_fields();

// The value a newly ticked maximum camera distance starts with.
inline constexpr float kMaxCameraDistanceStart = 100.0f;

// Ticked: the tweak is applied.
bool tweak_applied(const Tweaks& tweaks, const TweakField& field);
void set_tweak_applied(Tweaks& tweaks, const TweakField& field, bool applied);

// The field's current value, and an edited one stored within the field's range
// (whole fields rounded to the nearest whole number).
double tweak_value(const Tweaks& tweaks, const TweakField& field);
void set_tweak_value(Tweaks& tweaks, const TweakField& field, double value);

}  // namespace gf
