#pragma once
// An App over a settings file in a temporary folder, and a job whose messages
// the test sends itself.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "app/app.h"
#include "support/hang_deadline.h"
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

// Runs frames until the job has ended (the worker finishes on its own). A job
// still running at the deadline (a hang: the worker never ends) fails the test
// instead of hanging it.
inline void run_until_idle(App& app, std::chrono::milliseconds deadline = kHangDeadline) {
  const auto give_up = std::chrono::steady_clock::now() + deadline;
  while (app.job) {
    if (std::chrono::steady_clock::now() > give_up) {
      ADD_FAILURE() << "the job did not end within " << deadline.count() << " ms of frames";
      return;
    }
    app.update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace gf::test
