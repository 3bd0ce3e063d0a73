// The folder settings as the window's checks and jobs read them.
#include "app/app.h"
#include "common/text.h"

namespace gf {

std::string_view trimmed_game_path(const App& app) { return trim_unicode_space(app.game_path_edit); }

std::optional<std::string_view> client_335_folder(const Config& config) {
  const std::string_view folder = trim_unicode_space(config.client_335_path);
  if (folder.empty()) return std::nullopt;
  return folder;
}

}  // namespace gf
