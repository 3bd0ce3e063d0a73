/*
 * Draws the main view each frame: the background, a header row of logo, title block and language
 * selector, a separator, a two-entry tab bar, and below it the body of the tab that app.tab names.
 * Only the header row places items by hand; everything else flows down the window with fixed gaps
 * between blocks.
 */
#include "app/views/main_panel.h"

#include <algorithm>
#include <string>

#include "app/views/about_tab.h"
#include "app/views/install_tab.h"
#include "app/views/language_combo.h"
#include "app/views/paint_background.h"
#include "app/views/view_widgets.h"

namespace gf {
namespace {

constexpr float kHeaderLogoHeight = 64;
constexpr float kLanguageComboWidth = 150;

void title_block(Toolkit& toolkit, const App& app) {
  ImGui::BeginGroup();
  title_label(toolkit, app.tr("ui.window_title"), 22);
  label(toolkit, app.tr("ui.header.subtitle"), text_style(12, kGrey210));
  ImGui::EndGroup();
}

void header_row(App& app, Toolkit& toolkit) {
  const float top = ImGui::GetCursorPosY();
  const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  float row_height = 0;
  if (app.logo_texture) {
    const Texture& logo = *app.logo_texture;
    // The logo is scaled to 64 points high with its aspect ratio kept: a 256 by 128 texture is
    // drawn 128 wide. The max with 1 keeps a zero height from dividing by zero.
    ImGui::Image(reinterpret_cast<ImTextureID>(logo.handle),
                 ImVec2(kHeaderLogoHeight / std::max(logo.height, 1.0f) * logo.width, kHeaderLogoHeight));
    row_height = kHeaderLogoHeight;
    same_row(ImGui::GetStyle().ItemSpacing.x + 10);
  }
  title_block(toolkit, app);
  // After EndGroup the last item is the whole title group, so the row is as tall as the taller of
  // logo and title.
  row_height = std::max(row_height, ImGui::GetItemRectSize().y);
  // The selector sits at the right end of the row, centred on its height.
  same_row();
  // kLanguageComboWidth must match the 150 that language_combo sets as its own width, or the
  // selector overhangs or falls short of the right edge. Vertically, a 64 high row and a 20 high
  // frame put it at top + 22.
  ImGui::SetCursorPos(ImVec2(right - kLanguageComboWidth, top + (row_height - ImGui::GetFrameHeight()) / 2));
  language_combo(app);
  // The selector was placed by hand, so the cursor is set below the whole row rather than left
  // wherever the combo ended.
  ImGui::SetCursorPosY(top + row_height + ImGui::GetStyle().ItemSpacing.y);
}

void tab_bar(App& app) {
  const std::string install = app.tr("ui.tab.install") + "###tab_install";
  const std::string about = app.tr("ui.tab.about") + "###tab_about";
  // Sizes are measured with the part from "###" on hidden, so each tab is as wide as its visible
  // label, and the id stays the same when the language changes.
  const ImVec2 install_size = ImGui::CalcTextSize(install.c_str(), nullptr, true);
  const ImVec2 about_size = ImGui::CalcTextSize(about.c_str(), nullptr, true);
  if (ImGui::Selectable(install.c_str(), app.tab == Tab::Install, 0, install_size)) app.tab = Tab::Install;
  same_row();
  if (ImGui::Selectable(about.c_str(), app.tab == Tab::About, 0, about_size)) app.tab = Tab::About;
}

}  // namespace

void main_panel(App& app, Toolkit& toolkit) {
  paint_background(app.bg_texture);
  space(6);
  header_row(app, toolkit);
  space(6);
  ImGui::Separator();
  tab_bar(app);
  space(4);
  // Any tab other than About shows the Install page.
  if (app.tab == Tab::About) {
    about_tab(app, toolkit);
  } else {
    install_tab(app, toolkit);
  }
}

}  // namespace gf
