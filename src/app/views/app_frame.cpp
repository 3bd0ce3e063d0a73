/*
 * Runs one frame: advances the App, then draws either the disclaimer over a bare background or the
 * main panel followed by whichever modal windows are flagged.
 */
#include "app/views/app_frame.h"

#include "app/views/main_panel.h"
#include "app/views/modal_windows.h"
#include "app/views/paint_background.h"
#include "app/views/view_widgets.h"

namespace gf {
namespace {

constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                         ImGuiWindowFlags_NoNavFocus;

// The central panel: the whole window, filled with kPanelFill, margins 16 x 12,
// no border or rounding.
template <class Body>
void central_panel(Body&& body) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->WorkPos);
  ImGui::SetNextWindowSize(viewport->WorkSize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16, 12));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui(kPanelFill));
  ImGui::Begin("##central_panel", nullptr, kPanelFlags);
  // The pushed style is popped right after Begin, so it shapes only this window and not what the
  // body draws.
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  body();
  ImGui::End();
}

}  // namespace

void app_frame(App& app, Toolkit& toolkit) {
  app.update();
  // While a job runs, another frame is requested so the progress keeps moving without input.
  if (app.job) toolkit.request_repaint();
  // Until the disclaimer is accepted, the panel shows only the background and no other window is
  // drawn.
  if (app.show_disclaimer) {
    central_panel([&] { paint_background(app.bg_texture); });
    disclaimer_window(app, toolkit);
    return;
  }
  central_panel([&] { main_panel(app, toolkit); });
  if (app.show_overwrite_confirm) overwrite_confirm_window(app, toolkit);
  if (app.show_restore_confirm) restore_confirm_window(app, toolkit);
  if (app.error) error_window(app, toolkit);
}

}  // namespace gf
