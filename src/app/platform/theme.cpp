#include "app/platform/theme.h"

#include <imgui.h>

namespace gf {
namespace {

ImVec4 opaque(int r, int g, int b) { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f); }

}  // namespace

void apply_window_theme() {
  ImGui::StyleColorsDark();
  ImVec4* colors = ImGui::GetStyle().Colors;
  colors[ImGuiCol_Text] = opaque(235, 235, 235);
  colors[ImGuiCol_TextDisabled] = opaque(210, 210, 210);
  colors[ImGuiCol_WindowBg] = opaque(14, 17, 25);
  colors[ImGuiCol_PopupBg] = opaque(14, 17, 25);
  colors[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
  // The marks inside widgets (check marks, slider grabs) in the text colour.
  colors[ImGuiCol_CheckMark] = opaque(235, 235, 235);
}

}  // namespace gf
