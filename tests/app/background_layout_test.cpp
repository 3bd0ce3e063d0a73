// Where the background picture goes in the panel.
#include "app/view_state/background_layout.h"

#include <gtest/gtest.h>

namespace gf {
namespace {

TEST(BackgroundLayout, CoversTheAreaCentredWithTheAspectRatioKept) {
  struct Case {
    PictureRect area;
    float picture_w, picture_h;
    PictureRect want;
  };
  const float wide = 1150.0f / 1717;  // scaled to the width, cut at top and bottom
  const float tall = 900.0f / 916;    // scaled to the height, cut left and right
  const Case cases[] = {
      {{0, 0, 1150, 400}, 1717, 916, {0, (400 - 916 * wide) / 2, 1150, 916 * wide}},
      {{16, 12, 400, 900}, 1717, 916, {16 + (400 - 1717 * tall) / 2, 12, 1717 * tall, 900}},
      {{10, 20, 1717, 916}, 1717, 916, {10, 20, 1717, 916}},
      // A picture reporting no height is scaled as if it were one pixel high.
      {{0, 0, 100, 50}, 2, 0, {0, 25, 100, 0}},
  };
  for (const Case& c : cases) {
    const PictureRect got = cover_rect(c.area, c.picture_w, c.picture_h);
    EXPECT_NEAR(got.x, c.want.x, 0.01);
    EXPECT_NEAR(got.y, c.want.y, 0.01);
    EXPECT_NEAR(got.width, c.want.width, 0.01);
    EXPECT_NEAR(got.height, c.want.height, 0.01);
    // Whatever sticks out is cut equally on both sides.
    EXPECT_NEAR(c.area.x - got.x, got.x + got.width - (c.area.x + c.area.width), 0.01);
    EXPECT_NEAR(c.area.y - got.y, got.y + got.height - (c.area.y + c.area.height), 0.01);
  }
}

}  // namespace
}  // namespace gf
