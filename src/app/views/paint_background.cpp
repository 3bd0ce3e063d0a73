/*
 * Fills the current window's content region, in screen coordinates, with the background picture
 * placed by cover_rect and then the translucent overlay, both drawn on the window's draw list.
 */
#include "app/views/paint_background.h"

#include <imgui.h>

#include "app/view_state/background_layout.h"

namespace gf {

void paint_background(const std::optional<Texture>& texture) {
  const ImVec2 origin = ImGui::GetWindowPos();
  const ImVec2 min(origin.x + ImGui::GetWindowContentRegionMin().x, origin.y + ImGui::GetWindowContentRegionMin().y);
  const ImVec2 max(origin.x + ImGui::GetWindowContentRegionMax().x, origin.y + ImGui::GetWindowContentRegionMax().y);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // A covering picture can be larger than the region; the clip rectangle keeps it off the window
  // padding.
  draw->PushClipRect(min, max, true);
  if (texture) {
    const PictureRect placed = cover_rect({min.x, min.y, max.x - min.x, max.y - min.y}, texture->width, texture->height);
    draw->AddImage(reinterpret_cast<ImTextureID>(texture->handle), ImVec2(placed.x, placed.y),
                   ImVec2(placed.x + placed.width, placed.y + placed.height), ImVec2(0, 0), ImVec2(1, 1));
  }
  const OverlayColor o = kBackgroundOverlay;
  draw->AddRectFilled(min, max, IM_COL32(o.r, o.g, o.b, o.a));
  draw->PopClipRect();
}

}  // namespace gf
