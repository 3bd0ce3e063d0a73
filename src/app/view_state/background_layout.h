#pragma once
// Where the background picture goes in an area: scaled to cover it, aspect
// ratio kept, centred (what sticks out is cut equally on both sides).

namespace gf {

struct PictureRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

// `area` is the rectangle to cover; the picture is `picture_width` x
// `picture_height` pixels.
PictureRect cover_rect(const PictureRect& area, float picture_width, float picture_height);

// The overlay painted over the picture: (8, 10, 16) at alpha 225 of 255.
struct OverlayColor {
  unsigned char r = 8, g = 10, b = 16, a = 225;
};
inline constexpr OverlayColor kBackgroundOverlay{};

}  // namespace gf
