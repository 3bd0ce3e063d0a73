#include "app/views/language_combo.h"

#include <imgui.h>

#include <string>

#include "app/view_state/about_logic.h"

namespace gf {

void language_combo(App& app) {
  ImGui::SetNextItemWidth(150);
  const std::string closed = language_combo_text(app);
  if (!ImGui::BeginCombo("##language", closed.c_str())) return;
  // Every click writes the settings, also on the language already shown.
  if (ImGui::Selectable("Portugu\u00eas (BR)", app.lang == "pt-BR")) app.set_language("pt-BR");
  if (ImGui::Selectable("English", app.lang == "en")) app.set_language("en");
  ImGui::EndCombo();
}

}  // namespace gf
