#include <string>
#include <system_error>

#include "common/file_write.h"
#include "common/job_cancel.h"
#include "common/regular_file.h"
#include "jobs/job_progress.h"
#include "jobs/job_steps.h"
#include "jobs/jobs.h"

namespace gf {
namespace {

constexpr std::string_view kOriginalPrefix = "original";

// Removes `name` from the game folder when it is a regular file there, with a
// "removed: {}" line; a missing file is skipped silently.
bool remove_if_present(const std::filesystem::path& game_path, const std::string& name, const WorkerSender& sender) {
  const auto path = game_path / name;
  if (!is_regular_file_followed(path)) return true;
  std::error_code ec;
  std::filesystem::remove(path, ec);
  if (ec) return fail_job(sender, name, ec.message());
  sender.send(msg::Log{"removed: " + name});
  return true;
}

// Puts WoW.exe.original back over WoW.exe and deletes it. Only a regular file (links followed)
// other than WoW.exe itself is a backup; anything else at its name (a folder, a FIFO, a link
// that leads nowhere, a second name of WoW.exe) is no backup, so WoW.exe and that thing stay as
// they are. A backup that is not a whole executable, or a WoW.exe that is no regular file
// (which would take the bytes in place, or block), is refused and both are left as they are.
bool restore_exe(const std::filesystem::path& game_path, const WorkerSender& sender) {
  const auto backup = game_path / "WoW.exe.original";
  const auto exe = game_path / "WoW.exe";
  if (!is_regular_file_followed(backup) || backup_is_the_exe(game_path)) return true;
  if (auto usable = read_exe_backup(game_path); !usable) return fail_job(sender, "WoW.exe", usable.error());
  if (auto target = refuse_non_regular(exe); !target) return fail_job(sender, "WoW.exe", target.error());
  if (auto copied = copy_file_atomic(backup, exe); !copied) {
    return fail_job(sender, "WoW.exe", copied.error());
  }
  std::error_code ec;
  std::filesystem::remove(backup, ec);
  if (ec) return fail_job(sender, "WoW.exe.original", ec.message());
  sender.send(msg::Log{"restored: WoW.exe"});
  return true;
}

// Unknown sizes count as 0.
std::uint64_t restore_total(const FileSource& source) {
  std::uint64_t total = 0;
  for (const auto& name : source.list(kOriginalPrefix)) total += source.size(name).value_or(0);
  return total;
}

// The listed name without its leading "original/"; a name without it is used whole.
std::string relative_to_original(const std::string& listed) {
  const std::string folder = std::string(kOriginalPrefix) + "/";
  return listed.starts_with(folder) ? listed.substr(folder.size()) : listed;
}

}  // namespace

void run_restore(const std::string& game_path_text, const FileSourcePtr& source, const WorkerSender& sender,
                 const CancelFlag& cancel) {
  const JobCancelScope size_lookups(cancel);
  const auto lock = lock_game_folder(game_path_text, sender);
  if (!lock) return;
  sender.send(msg::Started{});
  const std::filesystem::path game_path = game_path_text;
  for (const auto& plugin : kPluginFiles) {
    if (!continue_unless_cancelled(cancel, sender)) return;
    if (!remove_if_present(game_path, std::string(plugin.name), sender)) return;
  }
  if (!remove_if_present(game_path, "dlls.txt", sender)) return;
  if (!restore_exe(game_path, sender)) return;

  const auto total = restore_total(*source);
  TransferBook book;
  for (const auto& listed : source->list(kOriginalPrefix)) {
    if (!continue_unless_cancelled(cancel, sender)) return;
    const auto relative = relative_to_original(listed);
    const auto progress = restore_progress(book, sender, relative, total);
    if (!transfer_file(*source, listed, safe_join(game_path, relative), relative, cancel, progress, sender)) return;
  }
  sender.send(msg::Finished{});
}

void restore_thread_main(RestoreJob job, WorkerSender sender, CancelFlag cancel) {
  run_restore(job.game_path, job.source, sender, cancel);
}

}  // namespace gf
