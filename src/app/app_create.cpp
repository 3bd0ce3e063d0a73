/*
 * Builds the window's opening state from the context: the settings file is read, the language and
 * the two embedded pictures are set up, and every catalog entry gets a tick. The texture helper
 * asks the window's uploader only after the picture decodes, so a missing uploader or picture just
 * leaves that texture empty.
 */
#include "app/app.h"
#include "catalog/server_version.h"
#include "i18n/i18n.h"

namespace gf {
namespace {

std::optional<Texture> texture_of(const AppContext& context, std::string_view asset, std::string_view name) {
  if (!context.upload_texture) return std::nullopt;
  const auto image = load_embedded_image(asset);
  if (!image) return std::nullopt;
  return context.upload_texture(name, *image);
}

// Every file when nothing was saved; otherwise the saved names and the files
// that are always or necessarily installed.
bool initially_selected(const Config& config, const ModFile& file) {
  // An empty saved list ticks everything, so a first run starts with the whole catalog chosen.
  return config.selected_files.empty() || ticked_by_default(file, config.selected_files);
}

}  // namespace

App App::create(const AppContext& context) {
  App app;
  app.settings_file_ = context.settings_file;
  app.free_files_cache_ = context.free_files_cache;
  app.config = load_config_from(context.settings_file);
  // A saved language with no interface table falls back to "en".
  app.lang = ui_tables().contains(app.config.language) ? app.config.language : "en";
  app.bg_texture = texture_of(context, "background.png", "glimmerfen_bg");
  app.logo_texture = texture_of(context, "logo_gf.png", "glimmerfen_logo");
  app.version = kServerVersion;
  for (const ModFile& file : mod_file_catalog()) {
    // Each catalog name gets an entry, so the list can later look up any entry's tick.
    app.selection.insert_or_assign(std::string(file.name), initially_selected(app.config, file));
  }
  // The field shows the saved folder untrimmed; trimming happens only when it is checked or used.
  app.game_path_edit = app.config.game_path;
  app.show_disclaimer = !app.config.disclaimer_accepted;
  return app;
}

}  // namespace gf
