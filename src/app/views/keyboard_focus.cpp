#include "app/views/keyboard_focus.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <initializer_list>

namespace gf {
namespace {

bool return_down(const ImGuiIO& io) {
  for (const ImGuiKey key : {ImGuiKey_Enter, ImGuiKey_KeyPadEnter}) {
    const int index = io.KeyMap[key];
    if (index >= 0 && io.KeysDown[index]) return true;
  }
  return false;
}

// A Tab request of this frame whose stops tab_through_every_item widened: 1.86 asks items
// for it only while they are drawn, so what it skips is decided item by item.
bool widened_tab_request(const ImGuiContext& g) {
  constexpr ImGuiNavMoveFlags kWidened = ImGuiNavMoveFlags_Tabbing | ImGuiNavMoveFlags_FocusApi;
  return g.NavMoveScoringItems && (g.NavMoveFlags & kWidened) == kWidened;
}

}  // namespace

void ReturnKey::feed() {
  ImGuiIO& io = ImGui::GetIO();
  const bool down = return_down(io);
  if (down && !was_down_) activates_ = !ImGui::IsAnyItemActive();
  was_down_ = down;
  // The backend has just cleared the inputs; the toolkit reads them in NewFrame.
  if (down && activates_) io.NavInputs[ImGuiNavInput_Activate] = 1.0f;
}

void tab_through_every_item() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (!g.NavMoveScoringItems || (g.NavMoveFlags & ImGuiNavMoveFlags_Tabbing) == 0) return;
  // The focus request of the toolkit's API stops at every item; a Tab without it only at fields.
  g.NavMoveFlags |= ImGuiNavMoveFlags_FocusApi;
  // Forward from the focused item once the keyboard has shown where the focus is, as the
  // later versions do; with the mouse last, from the start.
  if (g.NavTabbingDir == 0 && !g.NavDisableHighlight) g.NavTabbingDir = +1;
}

DisabledItems::DisabledItems(bool disabled) : disabled_(disabled) {
  if (!disabled_) return;
  ImGui::BeginDisabled();
  ImGuiContext& g = *ImGui::GetCurrentContext();
  tab_widened_ = widened_tab_request(g);
  // Without the widening a Tab passes over disabled items.
  if (tab_widened_) g.NavMoveFlags &= ~ImGuiNavMoveFlags_FocusApi;
}

DisabledItems::~DisabledItems() {
  if (!disabled_) return;
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (tab_widened_ && g.NavMoveScoringItems) g.NavMoveFlags |= ImGuiNavMoveFlags_FocusApi;
  ImGui::EndDisabled();
}

}  // namespace gf
