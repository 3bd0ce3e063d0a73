#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/app.h"
#include "build_mode/build_source.h"
#include "i18n/i18n.h"
#include "source/source_factory.h"

namespace gf {

JobHandle::~JobHandle() {
  // The RunningJob then waits for the worker.
  if (running.worker.joinable()) running.request_cancel();
}

void App::start_job(RunningJob running) {
  if (!running.worker.joinable()) {
    std::fputs("fatal: the worker thread could not be started\n", stderr);
    std::abort();
  }
  job.emplace(std::move(running));
}

void App::start_install(std::vector<ModFile> files) {
  if (job) return;  // one job at a time
  Result<FileSourcePtr> source = fail("");
  if (config.source_mode == SourceMode::Build) {
    const auto client = client_335_folder(config);
    if (!client) {
      error = tr("err.clients_required");
      status.clear();
      return;
    }
    // The window's build mode serves every other file from the local folder.
    source = build_source(SourceMode::Local, config.local_source_dir, config.remote_base_url,
                          config.free_files_manifest_url, free_files_cache_, *client);
  } else {
    source = source_from_mode(config.source_mode, config.local_source_dir, config.remote_base_url);
  }
  if (!source) {
    error = i18n_translate(lang, "err.source_init", {{"msg", source.error()}});
    status.clear();
    return;
  }
  InstallJob install{
      .game_path = std::string(trimmed_game_path(*this)),
      .version = version,
      .files = std::move(files),
      .tweaks = config.vanilla_tweaks,
      .server_patch = config.server_patch.enabled,
      .source = std::move(*source),
  };
  log.push_back(i18n_translate(lang, "log.starting", {{"version", version}}));
  start_job(gf::start_install(std::move(install)));
}

void App::start_restore() {
  if (job) return;  // one job at a time
  const SourceMode mode = config.source_mode == SourceMode::Build ? SourceMode::Local : config.source_mode;
  auto source = source_from_mode(mode, config.local_source_dir, config.remote_base_url);
  if (!source) {
    error = i18n_translate(lang, "err.source_init", {{"msg", source.error()}});
    return;
  }
  restore_mode = true;
  status = tr("restore.running");
  log.clear();
  file_progress_text.clear();
  files_done = 0;
  files_total = 0;
  file_fraction = 0;
  overall_fraction = 0;
  log.push_back(tr("restore.starting"));
  start_job(gf::start_restore(RestoreJob{.game_path = std::string(trimmed_game_path(*this)),
                                         .source = std::move(*source)}));
}

void App::cancel_job_for_close() {
  if (!job) return;
  job->running.request_cancel();
  status = tr("status.cancelled");
}

}  // namespace gf
