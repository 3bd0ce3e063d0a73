/*
 * Maps each source mode to its translation key, stores a newly chosen mode with an immediate
 * settings write, and builds the language selector's closed text.
 */
#include "app/view_state/about_logic.h"

namespace gf {

std::string_view source_mode_key(SourceMode mode) {
  switch (mode) {
    case SourceMode::Local:
      return "ui.source.local";
    case SourceMode::Remote:
      return "ui.source.remote";
    case SourceMode::Build:
      break;
  }
  return "ui.source.build";
}

void choose_source_mode(App& app, SourceMode mode) {
  app.config.source_mode = mode;
  app.save_settings();
}

std::string language_combo_text(const App& app) { return app.tr("ui.language") + " | " + app.lang; }

}  // namespace gf
