/*
 * Works out what the Install tab shows from App state and carries out its controls. The display
 * helpers, such as status_line_text, file_rows and the progress functions, only read App. The form
 * handlers copy edits into config or the selection and write them out at once. start_action starts
 * an install only when a job may start, the game folder is valid, the selection is not empty and,
 * in build mode, the client folder is usable. It then either starts the install or parks it for
 * the overwrite confirmation.
 */
#include "app/view_state/install_logic.h"

#include <algorithm>
#include <system_error>

#include "catalog/server_version.h"
#include "common/text.h"
#include "source/local_source.h"

namespace gf {
namespace {

bool exists_any_kind(const std::filesystem::path& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link still counts as present; any error
  // reports the path as absent.
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found && !ec;
}

// The build-mode checks of Start; the key of the error to show, or nothing.
std::optional<std::string_view> build_mode_error(const App& app) {
  const auto client = client_335_folder(app.config);
  if (!client) return "err.clients_required";
  std::error_code ec;
  // Prefers the client's Data subfolder and falls back to the client folder itself; common.MPQ
  // must be a regular file in whichever folder was chosen.
  std::filesystem::path folder = std::filesystem::path(*client) / "Data";
  if (!std::filesystem::is_directory(folder, ec)) folder = std::filesystem::path(*client);
  if (!std::filesystem::is_directory(folder, ec)) return "err.client_335_missing";
  if (!std::filesystem::is_regular_file(folder / "common.MPQ", ec)) return "err.client_335_no_mpq";
  return std::nullopt;
}

std::vector<ModFile> selected_files(const App& app) { return filter_selected_files(mod_file_catalog(), app.selection); }

}  // namespace

GameFolderStatus game_folder_status(const App& app) { return check_game_folder(std::string(trimmed_game_path(app))); }

std::optional<std::string_view> folder_message_key(GameFolderStatus status) {
  switch (status) {
    case GameFolderStatus::NotAFolder:
      return "valid.not_dir";
    case GameFolderStatus::MissingWowExe:
      return "valid.missing_wow";
    case GameFolderStatus::MissingData:
      return "valid.missing_data";
    case GameFolderStatus::Valid:
      break;
  }
  return std::nullopt;
}

InstallFlags install_flags(const App& app, GameFolderStatus folder) {
  // Only build mode asks more than the game folder: there source_ready also needs
  // client_335_folder to yield a value.
  return InstallFlags{
      .busy = app.job.has_value(),
      .job_may_start = app.can_start_job(),
      .folder_valid = folder == GameFolderStatus::Valid,
      .source_ready = app.config.source_mode != SourceMode::Build || client_335_folder(app.config).has_value(),
      .selected_count = selected_files(app).size(),
  };
}

ColouredText status_line_text(const App& app, GameFolderStatus folder) {
  // The order is: an explicit status message, then the busy notice, then a folder problem, then an
  // empty selection, then ready; only an error status is red.
  if (!app.status.empty()) return {app.status, app.status_kind == StatusKind::Error ? kErrorRed : kStatusBlue};
  if (app.job) return {app.tr("status.busy"), kStatusBlue};
  if (const auto key = folder_message_key(folder)) return {app.tr(*key), kStatusBlue};
  if (selected_files(app).empty()) return {app.tr("status.need_files"), kStatusBlue};
  return {app.tr("status.ready"), kStatusBlue};
}

float progress_bar_fraction(const App& app) {
  // The overall fraction wins when it is positive, else the per-file fraction floored at 0. For
  // example, overall 0 and file 1.4 give 1.0 after the clamp.
  const float fraction = app.overall_fraction > 0 ? app.overall_fraction : std::max(app.file_fraction, 0.0f);
  return std::clamp(fraction, 0.0f, 1.0f);
}

std::string progress_caption(const App& app) {
  if (!app.overall_progress_text.empty()) return app.overall_progress_text + "  |  " + app.current_file;
  if (!app.file_progress_text.empty()) return app.file_progress_text;
  return app.current_file;
}

std::optional<std::string> file_counter_text(const App& app) {
  if (app.files_total == 0) return std::nullopt;
  return std::to_string(app.files_done) + "/" + std::to_string(app.files_total);
}

std::vector<FileRow> file_rows(const App& app) {
  std::optional<LocalSource> local;
  // Sizes are looked up only for a local source; in the other modes every size stays the dash.
  if (app.config.source_mode == SourceMode::Local) local.emplace(app.config.local_source_dir);
  std::vector<FileRow> rows;
  for (const ModFile& file : mod_file_catalog()) {
    FileRow row;
    row.file = file;
    row.locked = file.always;
    row.ticked = is_file_selected(app.selection, file);
    row.label = std::string(file.name);
    if (file.always) {
      row.label += "  (\u2693)";
    } else if (file.required) {
      row.label += "  (\u2691)";
    }
    row.size_text = "\u2014";
    if (local) {
      // A file the local source cannot size keeps the dash.
      if (const auto size = local->size(source_rel_path(file, app.version))) row.size_text = format_size(*size);
    }
    row.description = app.tr(file.desc_key);
    row.dest_note = app.tr(file.in_data ? "ui.files.dest.data" : "ui.files.dest.root");
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<std::filesystem::path> picker_initial_folder(std::string_view text) {
  const std::filesystem::path folder(trim_unicode_space(text));
  // An empty or missing path yields nothing, so no initial folder is passed to the picker.
  if (folder.empty() || !exists_any_kind(folder)) return std::nullopt;
  return folder;
}

void game_path_edited(App& app) {
  app.config.game_path = app.game_path_edit;
  app.save_settings();
}

void game_folder_picked(App& app, const std::filesystem::path& folder) {
  app.game_path_edit = path_display(folder);
  app.config.game_path = app.game_path_edit;
  app.save_settings();
}

void client_folder_picked(App& app, const std::filesystem::path& folder) {
  app.config.client_335_path = path_display(folder);
  app.save_settings();
}

void choose_version_item(App& app) {
  app.version = kServerVersion;
  app.config.version = app.version;
  for (const ModFile& file : mod_file_catalog()) {
    // Entries already in the selection keep their ticks; only files new to it get their default.
    if (app.selection.contains(file.name)) continue;
    app.selection.emplace(std::string(file.name), ticked_by_default(file, app.config.selected_files));
  }
  app.save_selection();
}

void select_all_files(App& app) {
  for (const ModFile& file : mod_file_catalog()) app.selection[std::string(file.name)] = true;
  app.save_selection();
}

void clear_file_selection(App& app) {
  for (const ModFile& file : mod_file_catalog()) {
    // Always-installed files stay ticked, matching their locked checkboxes.
    if (!file.always) app.selection[std::string(file.name)] = false;
  }
  app.save_selection();
}

void set_file_ticked(App& app, std::string_view name, bool ticked) {
  app.selection[std::string(name)] = ticked;
  app.save_selection();
}

void start_action(App& app) {
  // Also run by the overwrite confirmation for a folder the button never saw.
  if (!app.can_start_job() || game_folder_status(app) != GameFolderStatus::Valid) return;
  std::vector<ModFile> files = selected_files(app);
  if (files.empty()) return;
  if (app.config.source_mode == SourceMode::Build) {
    if (const auto key = build_mode_error(app)) {
      app.error = app.tr(*key);
      return;
    }
  }
  // The page is prepared before the overwrite check, so it is set up even when the install then
  // waits for confirmation.
  app.prepare_page(false, files.size());
  const std::string game(trimmed_game_path(app));
  // One existing destination, even a dangling link, is enough to ask before installing.
  const bool overwrites = std::ranges::any_of(files, [&](const ModFile& file) { return exists_any_kind(dest_path(game, file)); });
  if (overwrites) {
    // The checked folder is parked with the files so answer_overwrite can tell whether the field
    // changed while the window was open.
    app.pending_install = PendingInstall{.game_folder = game, .files = std::move(files)};
    app.show_overwrite_confirm = true;
    return;
  }
  app.start_install(std::move(files));
}

void cancel_action(App& app) {
  // Cancel only raises a request on the running job; with no job it does nothing.
  if (app.job) app.job->running.request_cancel();
}

void restore_action(App& app) { app.show_restore_confirm = true; }

}  // namespace gf
