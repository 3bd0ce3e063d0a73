/*
 * Draws a checkbox row and an indented description row for each file from file_rows, and sends
 * tick changes to set_file_ticked.
 */
#include <string>

#include "app/view_state/install_logic.h"
#include "app/views/install_tab.h"
#include "app/views/keyboard_focus.h"
#include "app/views/view_widgets.h"

namespace gf {
namespace {

constexpr float kDescriptionIndent = 24;

void file_checkbox_row(App& app, Toolkit& toolkit, const FileRow& row) {
  // The ID after ### comes from the file name, so a translated label keeps the same checkbox.
  const std::string id = row.label + "###file_" + std::string(row.file.name);
  bool ticked = row.ticked;
  if (row.locked) {
    // Locked rows draw a disabled checkbox; the local copy of the tick is thrown away.
    const DisabledItems disabled;
    ImGui::Checkbox(id.c_str(), &ticked);
  } else if (ImGui::Checkbox(id.c_str(), &ticked)) {
    set_file_ticked(app, row.file.name, ticked);
  }
  same_row();
  label(toolkit, row.size_text, text_style(11, kGrey210));
}

void file_description_row(Toolkit& toolkit, const FileRow& row) {
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + kDescriptionIndent);
  label(toolkit, row.description, text_style(12, kGrey225));
  same_row();
  label(toolkit, row.dest_note, text_style(11, kGrey200).with_face(FontStyle::Italic));
}

}  // namespace

void file_list(App& app, Toolkit& toolkit) {
  for (const FileRow& row : file_rows(app)) {
    file_checkbox_row(app, toolkit, row);
    file_description_row(toolkit, row);
    space(2);
  }
}

}  // namespace gf
