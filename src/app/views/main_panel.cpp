#include "app/views/main_panel.h"

#include <algorithm>

#include "app/views/paint_background.h"

namespace gf {

void main_panel(App& app, Toolkit& toolkit) {
  (void)toolkit;
  paint_background(app.bg_texture);
  ImGui::Dummy(ImVec2(0, 6));
  if (app.logo_texture) {
    const Texture& logo = *app.logo_texture;
    const float height = 64;
    ImGui::Image(reinterpret_cast<ImTextureID>(logo.handle),
                 ImVec2(height / std::max(logo.height, 1.0f) * logo.width, height));
  }
}

}  // namespace gf
