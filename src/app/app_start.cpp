/*
 * Starts and stops the window's single job. The start functions check can_start_job, build a job
 * source from the settings, and put any source failure into error instead of starting. On success
 * the worker is started and wrapped in a JobHandle in `job`, which update later drains and ends.
 * begin_close blocks further starts and asks the running job to cancel.
 */
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/app.h"
#include "i18n/i18n.h"
#include "jobs/job_source.h"

namespace gf {
namespace {

JobSourceSettings job_source_settings(const Config& config, const std::filesystem::path& free_files_cache) {
  // The client folder reaches build mode already trimmed, or as nothing when it is blank.
  return {.mode = config.source_mode,
          .local_dir = config.local_source_dir,
          .base_url = config.remote_base_url,
          .build = {.free_files_url = config.free_files_manifest_url,
                    .free_files_cache = free_files_cache,
                    .client_335 = client_335_folder(config)}};
}

}  // namespace

JobHandle::~JobHandle() {
  // The RunningJob then waits for the worker.
  if (running.worker.joinable()) running.request_cancel();
}

void App::start_job(RunningJob running) {
  // A running job without a worker is never kept: the process stops with a message instead.
  if (!running.worker.joinable()) {
    std::fputs("fatal: the worker thread could not be started\n", stderr);
    std::abort();
  }
  job.emplace(std::move(running));
}

void App::start_install(std::vector<ModFile> files) {
  if (!can_start_job()) return;  // one job at a time, none while closing
  auto source = make_job_source(JobKind::Install, job_source_settings(config, free_files_cache_));
  if (!source) {
    // A missing client gets its own message; every other source failure shows the source's text.
    error = source.error().kind == JobSourceError::Kind::NoClient
                ? tr("err.clients_required")
                : i18n_translate(lang, "err.source_init", {{"msg", source.error().text}});
    // Nothing was started, so no busy status is left on the page.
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
  if (!can_start_job()) return;  // one job at a time, none while closing
  auto source = make_job_source(JobKind::Restore, job_source_settings(config, free_files_cache_));
  if (!source) {
    error = i18n_translate(lang, "err.source_init", {{"msg", source.error().text}});
    return;
  }
  // A restore prepares its own page: restore texts and no file count.
  prepare_page(true, 0);
  log.push_back(tr("restore.starting"));
  start_job(gf::start_restore(RestoreJob{.game_path = std::string(trimmed_game_path(*this)),
                                         .source = std::move(*source)}));
}

void App::begin_close() {
  // The flag is set before the job test, so starts stay blocked even when no job runs. A cancelled
  // job stays in `job` until update sees its end.
  closing_ = true;
  if (!job) return;
  job->running.request_cancel();
  set_status(tr("status.cancelled"));
}

}  // namespace gf
