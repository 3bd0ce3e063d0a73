#include "app/platform/theme.h"

#include <imgui.h>

#include "app/view_state/view_colours.h"

namespace gf {
namespace {

ImVec4 opaque(Rgb colour) { return ImVec4(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, 1.0f); }

}  // namespace

void apply_window_theme() {
  ImGui::StyleColorsDark();
  ImVec4* colors = ImGui::GetStyle().Colors;
  colors[ImGuiCol_Text] = opaque(kBodyText);
  colors[ImGuiCol_TextDisabled] = opaque(kGrey210);
  colors[ImGuiCol_WindowBg] = opaque(kWindowFill);
  colors[ImGuiCol_PopupBg] = opaque(kWindowFill);
  colors[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
  // The marks inside widgets (check marks, slider grabs) in the text colour.
  colors[ImGuiCol_CheckMark] = opaque(kBodyText);
}

}  // namespace gf
