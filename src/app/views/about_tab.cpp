/*
 * Draws the About page with ImGui: the logo, a scrolling text area, then the source-settings grid.
 * Each control passes its changes to the about_logic functions or writes the settings directly.
 * The text area's height is the space left after taking off the height recorded for the settings
 * block, so the settings stay below it. The link helper underlines the link and shows its URL only
 * while hovered, and asks the toolkit to open it on a left click.
 */
#include "app/views/about_tab.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <string>

#include "app/view_state/about_logic.h"
#include "app/views/view_widgets.h"

namespace gf {
namespace {

constexpr float kAboutLogoHeight = 110;
constexpr float kSourceFieldWidth = 320;
constexpr Rgb kLinkBlue{90, 170, 255};

// Coloured text that opens `url` in the browser when clicked.
void web_link(Toolkit& toolkit, const std::string& text, const std::string& url) {
  // Only the text is recoloured; the hover and click tests below use this text item's rectangle.
  ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(kLinkBlue));
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
  if (ImGui::IsItemHovered()) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    // The underline runs along the item's bottom edge.
    ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x, max.y), max, to_imgui(kLinkBlue));
    hover_text(url);
  }
  if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) toolkit.open_link(url);
}

void about_text(App& app, Toolkit& toolkit) {
  label(toolkit, app.tr("ui.about.body"), text_style().wrapped());
  space(10);
  label(toolkit, app.tr("ui.about.legal"), text_style(14, kBodyText).wrapped());
  space(6);
  web_link(toolkit, std::string(kProjectWebSite), std::string(kProjectWebSite));
  space(8);
  // The part after ### fixes the button's ID, so it stays the same in every language.
  if (ImGui::Button((app.tr("ui.about.disclaimer") + "###about_disclaimer").c_str())) app.show_disclaimer = true;
}

void source_mode_combo_items(App& app) {
  for (const SourceMode mode : kSourceModeListOrder) {
    const std::string text = app.tr(source_mode_key(mode));
    // Picking the current mode again still writes the settings.
    if (ImGui::Selectable(text.c_str(), app.config.source_mode == mode)) choose_source_mode(app, mode);
  }
}

// One grid row: its label and a text field bound to `value`, saved on every change.
void source_text_row(App& app, Toolkit& toolkit, std::string_view label_key, const char* id, std::string& value) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::AlignTextToFramePadding();
  label(toolkit, app.tr(label_key));
  ImGui::TableNextColumn();
  ImGui::SetNextItemWidth(kSourceFieldWidth);
  // Every keystroke that changes the text writes the settings.
  if (ImGui::InputText(id, &value)) app.save_settings();
}

void source_settings_grid(App& app, Toolkit& toolkit) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::AlignTextToFramePadding();
  label(toolkit, app.tr("ui.source.mode"));
  ImGui::TableNextColumn();
  const std::string closed = app.tr(source_mode_key(app.config.source_mode));
  if (ImGui::BeginCombo("##source_mode", closed.c_str())) {
    source_mode_combo_items(app);
    ImGui::EndCombo();
  }
  source_text_row(app, toolkit, "ui.source.local_dir", "##local_source_dir", app.config.local_source_dir);
  source_text_row(app, toolkit, "ui.source.remote_url", "##remote_base_url", app.config.remote_base_url);
  source_text_row(app, toolkit, "ui.source.free_files_url", "##free_files_manifest_url",
                  app.config.free_files_manifest_url);
}

}  // namespace

void about_tab(App& app, Toolkit& toolkit) {
  space(4);
  if (app.logo_texture) {
    const Texture& logo = *app.logo_texture;
    // The logo is drawn 110 high, with its width scaled to keep the aspect: 220x100 becomes
    // 242x110, and a height under 1 counts as 1.
    ImGui::Image(reinterpret_cast<ImTextureID>(logo.handle),
                 ImVec2(kAboutLogoHeight / std::max(logo.height, 1.0f) * logo.width, kAboutLogoHeight));
  }
  space(8);
  title_label(toolkit, app.tr("ui.about.title"), 18);
  space(4);
  {
    // The text grows with its content up to the room left above the settings.
    const float below = MeasuredBlock::last_height("##about_settings");
    // With 500 available and 180 below, the area gets 320; it never shrinks under 40.
    const ScrollArea text("##about_text", std::max(ImGui::GetContentRegionAvail().y - below, 40.0f));
    about_text(app, toolkit);
  }
  // Lives to the end of the function, so it spans everything below.
  const MeasuredBlock settings("##about_settings");
  space(12);
  title_label(toolkit, app.tr("ui.about.source_settings"), 14);
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 3));
  if (ImGui::BeginTable("##source_settings", 2, ImGuiTableFlags_SizingFixedFit)) {
    source_settings_grid(app, toolkit);
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
  label(toolkit, app.tr("ui.source.notes"), text_style(11, kGrey210).wrapped());
}

}  // namespace gf
