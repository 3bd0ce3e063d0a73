#pragma once
// The window's state between frames and its job control. Plain state: no
// toolkit and no window system here, so all of it runs without a window.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/embedded_image.h"
#include "catalog/catalog.h"
#include "common/progress.h"
#include "config/config.h"
#include "jobs/job_runner.h"
#include "jobs/worker_msg.h"

namespace gf {

// A texture of the toolkit: its handle and the image size in pixels.
struct Texture {
  std::uintptr_t handle = 0;
  float width = 0;
  float height = 0;
};

enum class Tab { Install, About };

// What the status line tells of, which gives its colour.
enum class StatusKind { Normal, Error };

// What the window keeps of a running job.
struct JobHandle {
  RunningJob running;
  bool ended = false;  // its last message came, or its queue closed

  explicit JobHandle(RunningJob job) : running(std::move(job)) {}
  JobHandle(JobHandle&&) noexcept = default;
  JobHandle& operator=(JobHandle&&) = delete;
  // Unlike a RunningJob, which lets its job finish, a closing window cancels the job first;
  // it is then waited for, so no worker is cut off in the middle of a write.
  ~JobHandle();
};

// An install waiting for the overwrite confirmation: the folder that Start
// checked and the files it chose for it.
struct PendingInstall {
  std::string game_folder;  // the game-folder field trimmed, as the checks used it
  std::vector<ModFile> files;
};

// What the window gives the application when it creates it.
struct AppContext {
  std::filesystem::path settings_file;     // where the settings are read and written
  std::filesystem::path free_files_cache;  // the free-files cache folder of build mode
  // Uploads a decoded image as the texture of that name; nothing when it cannot.
  std::function<std::optional<Texture>(std::string_view name, const Image& image)> upload_texture;
};

struct App {
  std::optional<Texture> bg_texture;
  std::optional<Texture> logo_texture;
  std::optional<JobHandle> job;
  Config config;
  std::string lang;
  std::string game_path_edit;
  std::string version;
  std::string status;
  StatusKind status_kind = StatusKind::Normal;  // of `status`, set with it by set_status
  std::vector<std::string> log;
  std::string current_file;
  std::string file_progress_text;
  std::string overall_progress_text;
  std::optional<PendingInstall> pending_install;
  std::optional<std::string> error;
  std::map<std::string, bool, std::less<>> selection;
  std::uint64_t files_done = 0;
  std::uint64_t files_total = 0;
  float file_fraction = 0;
  float overall_fraction = 0;
  Tab tab = Tab::Install;
  bool show_disclaimer = false;
  bool disclaimer_checked = false;
  bool show_overwrite_confirm = false;
  bool show_restore_confirm = false;
  bool restore_mode = false;

  // The state when the window opens: settings loaded (defaults when the file
  // cannot be used), language, textures, selection. Never fails, writes nothing.
  static App create(const AppContext& context);

  // The job part of a frame: handles every waiting message and ends the job
  // when its end was seen. The window keeps repainting while `job` is present.
  void update();

  // No job runs and the window is not closing: the start functions start one.
  bool can_start_job() const { return !job && !closing_; }
  // Starts an install of `files` (catalog order); failures go to `error`.
  void start_install(std::vector<ModFile> files);
  // Starts a restore; failures go to `error`.
  void start_restore();
  // Sets the page up for a job: the install texts and `files_to_count` files to count, or
  // the restore texts and no count; the busy status of that kind of job; the log, the
  // file count, the fractions and the file's progress text emptied. The current file and
  // the overall progress text stay until the job's messages replace them.
  void prepare_page(bool for_restore, std::uint64_t files_to_count);
  void set_status(std::string text, StatusKind kind = StatusKind::Normal);

  // The window is being closed: a running job is cancelled, and the status says so
  // until the worker reports its end. From then on no job starts, also in the frames
  // that the window still draws while it waits for that end.
  void begin_close();
  bool closing() const { return closing_; }

  void set_language(std::string code);
  // `selected_files` rebuilt from `selection`, then the settings written.
  void save_selection();
  // Writes the whole settings file; a failed write is ignored.
  void save_settings() const;

  // The text of `key` in the current language.
  std::string tr(std::string_view key) const;

  const std::filesystem::path& settings_file() const { return settings_file_; }
  const std::filesystem::path& free_files_cache() const { return free_files_cache_; }

 private:
  void handle(const WorkerMsg& message);
  void start_job(RunningJob running);

  std::filesystem::path settings_file_;
  std::filesystem::path free_files_cache_;
  bool closing_ = false;
};

// The tick an entry gets when `selection` has none for it yet: on for an `always` or a
// `required` entry and for a name that `listed` (the saved `selected_files`) holds exactly.
bool ticked_by_default(const ModFile& file, const std::vector<std::string>& listed);

// True for an `always` entry, else when `selection` ticks the entry's name.
bool is_file_selected(const std::map<std::string, bool, std::less<>>& selection, const ModFile& file);

// The entries of `files` that are selected, in their order.
std::vector<ModFile> filter_selected_files(const std::vector<ModFile>& files,
                                           const std::map<std::string, bool, std::less<>>& selection);

// The game folder as the checks and jobs use it: trimmed of white space.
std::string_view trimmed_game_path(const App& app);

// The 3.3.5a client folder that build mode reads: the setting trimmed of white space;
// nothing when it is blank, which build mode refuses before it starts.
std::optional<std::string_view> client_335_folder(const Config& config);

}  // namespace gf
