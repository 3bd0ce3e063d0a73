/*
 * Draws the bodies of the server patch and Vanilla Tweaks sections, both bound directly to
 * app.config and saved through app.save_settings when a control reports a change. The tweaks
 * section lays the ten rows of tweak_fields into a four-column table, two tweaks per table row,
 * each a checkbox followed by its value editor.
 */
#include <string>

#include "app/views/install_tab.h"
#include "app/views/keyboard_focus.h"
#include "app/view_state/tweak_fields.h"
#include "app/views/view_widgets.h"

namespace gf {
namespace {

// The value cell of one tweak: its editor, enabled while the tweak is applied,
// or an empty cell. True when the value changed.
bool tweak_value_cell(Tweaks& tweaks, const TweakField& field, bool applied) {
  // Rows without a value get an empty cell; the Optional row hides its editor while off, whereas
  // the other rows keep theirs visible but disabled.
  if (field.value == TweakValue::None || (field.value == TweakValue::Optional && !applied)) {
    ImGui::TextUnformatted("");
    return false;
  }
  // The id comes from the label key, so it stays the same in every language and differs from row
  // to row in the same table.
  const std::string id = "##value_" + std::string(field.label_key);
  bool changed = false;
  // Lives to the end of the function, so the drag widget below is drawn disabled while the tweak
  // is off.
  const DisabledItems disabled(!applied);
  ImGui::SetNextItemWidth(120);
  if (field.value == TweakValue::Whole) {
    int value = static_cast<int>(tweak_value(tweaks, field));
    // AlwaysClamp keeps typed and dragged values in range; set_tweak_value clamps again and
    // rounds.
    if (ImGui::DragInt(id.c_str(), &value, field.speed, static_cast<int>(field.min), static_cast<int>(field.max), "%d",
                       ImGuiSliderFlags_AlwaysClamp)) {
      set_tweak_value(tweaks, field, value);
      changed = true;
    }
  } else {
    float value = static_cast<float>(tweak_value(tweaks, field));
    if (ImGui::DragFloat(id.c_str(), &value, field.speed, field.min, field.max, "%.3f",
                         ImGuiSliderFlags_AlwaysClamp)) {
      set_tweak_value(tweaks, field, value);
      changed = true;
    }
  }
  return changed;
}

// Five rows of two tweaks, each a check box and its value cell; true on any change.
bool tweaks_grid(const App& app, Tweaks& tweaks) {
  bool dirty = false;
  for (const TweakField& field : tweak_fields()) {
    ImGui::TableNextColumn();
    bool applied = tweak_applied(tweaks, field);
    // The checkbox updates the local `applied` before the value cell is drawn, so the editor is
    // enabled or hidden in the same frame as the click.
    if (ImGui::Checkbox((app.tr(field.label_key) + "###" + std::string(field.label_key)).c_str(), &applied)) {
      set_tweak_applied(tweaks, field, applied);
      dirty = true;
    }
    hover_text(app.tr(field.hover_key));
    ImGui::TableNextColumn();
    // "|=" rather than "||" so the value cell is drawn even when the checkbox already set dirty.
    dirty |= tweak_value_cell(tweaks, field, applied);
  }
  return dirty;
}

}  // namespace

void server_patch_section(App& app, Toolkit& toolkit) {
  label(toolkit, app.tr("server_patch.subtitle"), text_style(11.5f, kGrey210).wrapped());
  if (ImGui::Checkbox((app.tr("server_patch.enabled") + "###server_patch_enabled").c_str(),
                      &app.config.server_patch.enabled)) {
    app.save_settings();
  }
  hover_text(app.tr("server_patch.enabled_desc"));
}

void vanilla_tweaks_section(App& app, Toolkit& toolkit) {
  Tweaks& tweaks = app.config.vanilla_tweaks;
  label(toolkit, app.tr("vanilla.subtitle"), text_style(11.5f, kGrey210).wrapped());
  bool dirty = ImGui::Checkbox((app.tr("vanilla.enabled") + "###vanilla_enabled").c_str(), &tweaks.enabled);
  hover_text(app.tr("vanilla.enabled_desc"));
  ImGui::Separator();
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 2));
  // Four columns hold two pairs of checkbox and value; fixed-fit sizing makes each column as wide
  // as its content.
  if (ImGui::BeginTable("##tweaks", 4, ImGuiTableFlags_SizingFixedFit)) {
    dirty |= tweaks_grid(app, tweaks);
    ImGui::EndTable();
  }
  // The pop follows the table whether or not BeginTable succeeded, matching the push above.
  ImGui::PopStyleVar();
  // One write for the whole section, however many of its controls changed.
  if (dirty) app.save_settings();
}

}  // namespace gf
