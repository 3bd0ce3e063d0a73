#pragma once
// What the Install tab shows and does, worked out from `App` without a window:
// the derived flags, the status line, the progress caption, the file rows and
// the actions of its buttons. The drawing code only lays these out.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/view_state/view_colours.h"
#include "catalog/catalog.h"

namespace gf {

// Worked out afresh in every frame, before the action row is drawn.
struct InstallFlags {
  bool busy = false;           // a job runs: Cancel is shown
  bool job_may_start = false;  // no job runs and the window is not closing
  bool folder_valid = false;
  bool source_ready = false;
  std::size_t selected_count = 0;
};
// `folder` is the frame's check of the game folder (see game_folder_status).
InstallFlags install_flags(const App& app, GameFolderStatus folder);

// The check of the trimmed game-folder field. It lists the folder, so a frame
// works it out once, below the field, and hands it to what shows it; never
// kept beyond the frame, since the folder changes while its path does not.
GameFolderStatus game_folder_status(const App& app);
// The message of a folder that is not usable; nothing for a valid one.
std::optional<std::string_view> folder_message_key(GameFolderStatus status);

struct ColouredText {
  std::string text;
  Rgb colour;
};
ColouredText status_line_text(const App& app, GameFolderStatus folder);

float progress_bar_fraction(const App& app);
std::string progress_caption(const App& app);
// "done/total", shown only while an install counts files.
std::optional<std::string> file_counter_text(const App& app);

struct FileRow {
  ModFile file;
  std::string label;     // the name with its always/required marker
  bool ticked = false;
  bool locked = false;   // always installed: shown ticked and disabled
  std::string size_text; // from the local source, else "—"
  std::string description;
  std::string dest_note;
};
std::vector<FileRow> file_rows(const App& app);

// The folder a picker opens in: the trimmed text, when that path exists.
std::optional<std::filesystem::path> picker_initial_folder(std::string_view text);

// Settings writes of the form's controls.
void game_path_edited(App& app);
void game_folder_picked(App& app, const std::filesystem::path& folder);
void client_folder_picked(App& app, const std::filesystem::path& folder);
void choose_version_item(App& app);
void select_all_files(App& app);
void clear_file_selection(App& app);
void set_file_ticked(App& app, std::string_view name, bool ticked);

// The buttons of the action row. Start runs only where its button is enabled:
// a job may start, the game folder is usable and files are selected.
void start_action(App& app);
void cancel_action(App& app);
void restore_action(App& app);

}  // namespace gf
