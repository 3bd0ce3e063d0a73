/*
 * Draws the Install tab's form with ImGui: the version selector, the game-folder field with its
 * Browse button, the client grid, the folder check, the file list and the two collapsible
 * sections. Edits and picks go to the install_logic handlers, which store them and write them out.
 * The game folder is checked once, after its field, and the result is returned so the caller can
 * reuse it instead of checking again.
 */
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <string>

#include "app/view_state/install_logic.h"
#include "app/views/install_tab.h"
#include "app/views/view_widgets.h"
#include "catalog/server_version.h"

namespace gf {
namespace {

constexpr float kMinGameFieldWidth = 80;
constexpr float kFileListHeight = 260;

void version_row(App& app, Toolkit& toolkit) {
  ImGui::AlignTextToFramePadding();
  title_label(toolkit, app.tr("ui.version"), 15);
  same_row(ImGui::GetStyle().ItemSpacing.x + 8);
  const std::string version_text = app.tr("ui.version.1172");
  // The closed combo shows the translated item for the server version and otherwise the raw stored
  // version.
  const std::string closed = app.version == kServerVersion ? version_text : app.version;
  // Wide enough for the item text, the arrow button and both paddings, plus 16.
  const float width = ImGui::CalcTextSize(version_text.c_str()).x + ImGui::GetFrameHeight() +
                      ImGui::GetStyle().FramePadding.x * 2 + 16;
  ImGui::SetNextItemWidth(width);
  // EndCombo is called only when BeginCombo opened the list.
  if (!ImGui::BeginCombo("##version", closed.c_str())) return;
  if (ImGui::Selectable(version_text.c_str(), app.version == kServerVersion)) choose_version_item(app);
  ImGui::EndCombo();
}

void game_folder_row(App& app, Toolkit& toolkit) {
  ImGui::AlignTextToFramePadding();
  label(toolkit, app.tr("ui.game_folder"));
  same_row(ImGui::GetStyle().ItemSpacing.x + 8);
  const std::string browse = app.tr("ui.browse") + "###game_browse";
  const ImGuiStyle& style = ImGui::GetStyle();
  // The true argument measures the label without its ### suffix.
  const float button = ImGui::CalcTextSize(browse.c_str(), nullptr, true).x + style.FramePadding.x * 2 + 2;
  // The field takes the rest of the row but never less than 80.
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - button - style.ItemSpacing.x, kMinGameFieldWidth));
  const std::string hint = app.tr("ui.game_folder.hint");
  if (ImGui::InputTextWithHint("##game_path", hint.c_str(), &app.game_path_edit)) game_path_edited(app);
  same_row();
  if (ImGui::Button(browse.c_str())) {
    // An empty result changes nothing; the picker starts at the typed folder only if that folder
    // exists.
    if (const auto folder = toolkit.pick_folder(app.tr("ui.game_folder"), picker_initial_folder(app.game_path_edit))) {
      game_folder_picked(app, *folder);
    }
  }
}

void client335_row(App& app, Toolkit& toolkit) {
  ImGui::SetNextItemWidth(kClientFieldWidth);
  const std::string hint = app.tr("ui.source.client_335.hint");
  // The client path is written to the settings on each change, with no pick needed.
  if (ImGui::InputTextWithHint("##client_335_path", hint.c_str(), &app.config.client_335_path)) app.save_settings();
  same_row();
  if (ImGui::Button((app.tr("ui.source.browse") + "###client_browse").c_str())) {
    if (const auto folder =
            toolkit.pick_folder(app.tr("ui.source.client_335"), picker_initial_folder(app.config.client_335_path))) {
      client_folder_picked(app, *folder);
    }
  }
}

void clients_grid(App& app, Toolkit& toolkit) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::AlignTextToFramePadding();
  label(toolkit, app.tr("ui.source.client_335"));
  ImGui::TableNextColumn();
  client335_row(app, toolkit);
}

void folder_check_row(Toolkit& toolkit, std::string_view mark, const std::string& text, Rgb colour) {
  label(toolkit, mark, text_style(14, colour));
  same_row();
  label(toolkit, text, text_style(14, colour));
}

void folder_ok_row(const App& app, Toolkit& toolkit) {
  folder_check_row(toolkit, "\u2714", app.tr("valid.valid"), kValidGreen);
}

void folder_error_row(Toolkit& toolkit, const std::string& message) {
  folder_check_row(toolkit, "\u2716", message, kErrorRed);
}

void selection_buttons_row(App& app) {
  if (ImGui::SmallButton((app.tr("ui.files.select_all") + "###select_all").c_str())) select_all_files(app);
  same_row();
  if (ImGui::SmallButton((app.tr("ui.files.clear") + "###clear").c_str())) clear_file_selection(app);
}

}  // namespace

GameFolderStatus install_form(App& app, Toolkit& toolkit) {
  version_row(app, toolkit);
  space(4);
  game_folder_row(app, toolkit);
  space(6);
  title_label(toolkit, app.tr("ui.clients.title"), 14);
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 3));
  if (ImGui::BeginTable("##clients", 2, ImGuiTableFlags_SizingFixedFit)) {
    clients_grid(app, toolkit);
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
  space(8);
  // Below the field, so that an edit or a pick in this frame is seen.
  const GameFolderStatus folder = game_folder_status(app);
  // A folder message key means a problem, shown in red; no key shows the green valid line.
  if (const auto key = folder_message_key(folder)) {
    folder_error_row(toolkit, app.tr(*key));
  } else {
    folder_ok_row(app, toolkit);
  }
  space(6);
  title_label(toolkit, app.tr("ui.files.title"), 15);
  selection_buttons_row(app);
  space(4);
  {
    // The file list scrolls inside a fixed area 260 high.
    const ScrollArea files("##file_list", kFileListHeight);
    file_list(app, toolkit);
  }
  space(6);
  // The server patch section starts collapsed and the tweaks section starts open.
  if (ImGui::CollapsingHeader((app.tr("server_patch.title") + "###server_patch").c_str())) {
    server_patch_section(app, toolkit);
  }
  if (ImGui::CollapsingHeader((app.tr("vanilla.title") + "###vanilla").c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
    vanilla_tweaks_section(app, toolkit);
  }
  return folder;
}

}  // namespace gf
