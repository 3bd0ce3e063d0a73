#pragma once
// The fonts of the window: DejaVu Sans (regular, bold, oblique) and DejaVu
// Sans Mono, found with fontconfig, each baked once per size it is drawn at.
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "app/views/toolkit.h"

namespace gf {

// The font file of the DejaVu face for `style` that holds every mark the
// window draws; nothing when fontconfig has no such face.
std::optional<std::string> font_file(FontStyle style);

class FontSet {
 public:
  // Adds every face and size to the current ImGui font atlas, baked at
  // `pixel_scale` pixels per point; the regular face at 14 points becomes the
  // default font. Without the DejaVu faces, ImGui's own font serves all.
  void load(float pixel_scale);

  ImFont* font(FontStyle style, float size) const;

 private:
  std::map<std::pair<FontStyle, float>, ImFont*> fonts_;
};

}  // namespace gf
