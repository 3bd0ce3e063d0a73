/*
 * Works out which catalog entries are ticked and writes the language and selection to the
 * settings. The selection map is the working state. selected_files in the config is rebuilt from
 * it in catalog order whenever it is saved.
 */
#include <algorithm>

#include "app/app.h"
#include "i18n/i18n.h"

namespace gf {

bool ticked_by_default(const ModFile& file, const std::vector<std::string>& listed) {
  // Matching is by exact name in the list; always and required entries are ticked whatever the
  // list holds.
  return file.always || std::ranges::find(listed, file.name) != listed.end() || file.required;
}

bool is_file_selected(const std::map<std::string, bool, std::less<>>& selection, const ModFile& file) {
  // An always entry counts even when its tick is off or missing; any other entry without a tick
  // counts as unselected.
  if (file.always) return true;
  const auto entry = selection.find(file.name);
  return entry != selection.end() && entry->second;
}

std::vector<ModFile> filter_selected_files(const std::vector<ModFile>& files,
                                           const std::map<std::string, bool, std::less<>>& selection) {
  std::vector<ModFile> chosen;
  for (const ModFile& file : files) {
    if (is_file_selected(selection, file)) chosen.push_back(file);
  }
  return chosen;
}

void App::set_language(std::string code) {
  config.language = code;
  lang = std::move(code);
  save_settings();
}

void App::save_selection() {
  config.selected_files.clear();
  // Always entries land in the saved list even when unticked, since filter_selected_files includes
  // them.
  for (const ModFile& file : filter_selected_files(mod_file_catalog(), selection)) {
    config.selected_files.emplace_back(file.name);
  }
  save_settings();
}

// The result of the write is dropped. The in-memory config stays as it is even when the file is
// not written.
void App::save_settings() const { (void)save_config_to(config, settings_file_); }

std::string App::tr(std::string_view key) const { return i18n_translate(lang, key); }

}  // namespace gf
