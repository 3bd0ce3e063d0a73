#include "app/views/install_tab.h"

#include <algorithm>
#include <string>

#include "app/view_state/install_logic.h"
#include "app/views/view_widgets.h"

namespace gf {
namespace {

// Room kept below the form for the action row, status, progress, caption,
// counter and log.
constexpr float kRoomBelowForm = 218;
constexpr float kMinFormHeight = 120;
constexpr float kLogHeight = 96;

void restore_button(App& app, const InstallFlags& flags) {
  const std::string text = app.tr("ui.restore") + "###restore";
  const float width = ImGui::CalcTextSize(text.c_str(), nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2;
  // Right-aligned: the rest of the row is left empty.
  same_row();
  const float right = ImGui::GetWindowContentRegionMax().x;
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - width));
  if (enabled_button(text.c_str(), flags.folder_valid && flags.job_may_start)) restore_action(app);
  hover_text(app.tr("ui.restore.hint"));
}

void action_row(App& app, const InstallFlags& flags) {
  const bool can_start = flags.folder_valid && flags.source_ready && flags.selected_count > 0 && flags.job_may_start;
  if (enabled_button((app.tr("ui.start") + "###start").c_str(), can_start)) start_action(app);
  if (flags.busy) {
    same_row();
    if (ImGui::Button((app.tr("ui.cancel") + "###cancel").c_str())) cancel_action(app);
  }
  restore_button(app, flags);
}

void status_line(const App& app, Toolkit& toolkit, GameFolderStatus folder) {
  const ColouredText status = status_line_text(app, folder);
  label(toolkit, status.text, text_style(13, status.colour).wrapped());
}

// Lines wrap: an error of a lower layer can be longer than the log is wide.
void log_view(const App& app, Toolkit& toolkit) {
  for (const std::string& line : app.log) {
    label(toolkit, line, text_style(11.5f, kGrey225).with_face(FontStyle::Mono).wrapped());
  }
}

// The form scrolls in what the rows below it leave; returns its folder check.
GameFolderStatus scrolled_form(App& app, Toolkit& toolkit) {
  const float max_height = std::max(ImGui::GetContentRegionAvail().y - kRoomBelowForm, kMinFormHeight);
  const ScrollArea form("##install_form", max_height);
  return install_form(app, toolkit);
}

}  // namespace

void install_tab(App& app, Toolkit& toolkit) {
  const GameFolderStatus folder = scrolled_form(app, toolkit);
  space(4);
  const InstallFlags flags = install_flags(app, folder);
  action_row(app, flags);
  space(8);
  status_line(app, toolkit, folder);
  ImGui::ProgressBar(progress_bar_fraction(app), ImVec2(-1, 0));
  label(toolkit, progress_caption(app), text_style(11, kGrey210));
  if (const auto counter = file_counter_text(app)) label(toolkit, *counter, text_style(11, kGrey210));
  space(4);
  const ScrollArea log("##log", kLogHeight, true);
  log_view(app, toolkit);
}

}  // namespace gf
