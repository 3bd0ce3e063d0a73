#pragma once
#include <optional>

#include "app/app.h"

namespace gf {

// Paints the background picture over the current window's whole content
// region, covering it with the aspect ratio kept and centred, then darkens it
// with the overlay; without a texture only the overlay is painted.
void paint_background(const std::optional<Texture>& texture);

}  // namespace gf
