/*
 * Runs an install on its worker thread. It takes the game folder lock, sums the source sizes for
 * overall progress and sends Started. It then transfers each file with per-file and overall
 * progress, stopping at cancellation or the first failure. Afterwards it writes dlls.txt and runs
 * the optional server patch and vanilla tweaks phases on WoW.exe before sending Finished. One
 * TransferBook spans every transfer, so the overall count only grows.
 */
#include <optional>
#include <string>
#include <utility>

#include "common/file_write.h"
#include "common/job_cancel.h"
#include "common/regular_file.h"
#include "jobs/job_progress.h"
#include "jobs/job_steps.h"
#include "jobs/jobs.h"
#include "vanilla_tweaks/vanilla_tweaks.h"
#include "vossel_patch/server_patch.h"

namespace gf {
namespace {

// Absent as soon as one file's size is not known.
std::optional<std::uint64_t> install_total(const InstallJob& job) {
  std::uint64_t total = 0;
  for (const auto& file : job.files) {
    auto size = job.source->size(source_rel_path(file, job.version));
    // A single unknown size makes the whole total unknown, so Overall then carries 0 rather than a
    // partial sum.
    if (!size) return std::nullopt;
    total += *size;
  }
  return total;
}

// The installed names that end in ".dll" (case matters), one a line.
std::string dll_list(const std::vector<ModFile>& files) {
  std::string text;
  for (const auto& file : files) {
    if (file.name.ends_with(".dll")) {
      text += file.name;
      text += '\n';
    }
  }
  return text;
}

}  // namespace

void run_install(InstallJob job, const WorkerSender& sender, const CancelFlag& cancel) {
  const JobCancelScope size_lookups(cancel);
  const auto lock = lock_game_folder(job.game_path, sender);
  if (!lock) return;
  const auto job_total = install_total(job);
  // Sent only once the lock is held; when it is not, lock_game_folder has already sent Started and
  // Failed itself.
  sender.send(msg::Started{});
  const std::filesystem::path game_path = job.game_path;
  TransferBook book;
  for (const auto& file : job.files) {
    if (!continue_unless_cancelled(cancel, sender)) return;
    const auto source_name = source_rel_path(file, job.version);
    const auto file_size = job.source->size(source_name);
    const std::string shown_name(file.name);
    const auto progress = install_progress(book, sender, shown_name, file_size, job_total);
    if (!transfer_file(*job.source, source_name, dest_path(game_path, file), shown_name, cancel, progress, sender)) {
      return;
    }
  }

  // Written whole: a FIFO or a device there would take the text in place and could block the job.
  const auto dll_list_path = game_path / "dlls.txt";
  auto written = refuse_non_regular(dll_list_path);
  // Written only when the path holds no non-regular file; either error is reported as a failure
  // naming dlls.txt.
  if (written) written = write_file_atomic(dll_list_path, dll_list(job.files));
  if (!written) {
    fail_job(sender, "dlls.txt", written.error());
    return;
  }

  // The server patch runs before the tweaks, and each phase reads the WoW.exe that the phase
  // before it wrote.
  if (job.server_patch) {
    auto patch = [&](std::vector<std::uint8_t>& exe) { return apply_server_patch(exe, job.version); };
    if (!run_exe_patch_phase(game_path, "server patch", patch, sender)) return;
  }
  if (job.tweaks.enabled) {
    auto patch = [&](std::vector<std::uint8_t>& exe) { return apply_vanilla_tweaks(exe, job.tweaks); };
    if (!run_exe_patch_phase(game_path, "vanilla tweaks", patch, sender)) return;
  }
  sender.send(msg::Finished{});
}

void install_thread_main(InstallJob job, WorkerSender sender, CancelFlag cancel) {
  run_install(std::move(job), sender, cancel);
}

}  // namespace gf
