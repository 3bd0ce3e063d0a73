/*
 * Fits a picture over an area by uniform scaling and centring.
 */
#include "app/view_state/background_layout.h"

#include <algorithm>

namespace gf {

PictureRect cover_rect(const PictureRect& area, float picture_width, float picture_height) {
  // The larger ratio makes both sides cover: area 800x600 and picture 400x400 give scale 2, an
  // 800x800 rectangle at y -100.
  const float scale = std::max(area.width / std::max(picture_width, 1.0f), area.height / std::max(picture_height, 1.0f));
  const float width = picture_width * scale;
  const float height = picture_height * scale;
  return {area.x + (area.width - width) / 2, area.y + (area.height - height) / 2, width, height};
}

}  // namespace gf
