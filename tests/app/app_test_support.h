#pragma once
// An App over a settings file in a temporary folder, and a job whose messages
// the test sends itself.
#include <filesystem>
#include <optional>

#include "app/app.h"
#include "support/temp_dir.h"

namespace gf::test {

inline App make_app(const std::filesystem::path& settings_file) {
  return App::create(AppContext{.settings_file = settings_file, .free_files_cache = settings_file.parent_path() / "cache",
                                   .upload_texture = {}});
}

// Gives `app` a job without a worker; the returned sender stands for the worker.
inline WorkerSender give_job(App& app) {
  auto [sender, receiver] = make_channel<WorkerMsg>();
  app.job.emplace(RunningJob(std::move(receiver), make_cancel_flag(), std::thread()));
  return std::move(sender);
}

// Runs frames until the job has ended (the worker finishes on its own).
inline void run_until_idle(App& app) {
  while (app.job) {
    app.update();
    std::this_thread::yield();
  }
}

}  // namespace gf::test
