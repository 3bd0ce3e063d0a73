#pragma once

namespace gf {

// ImGui's dark theme with the window's own text and fill colours.
void apply_window_theme();

}  // namespace gf
