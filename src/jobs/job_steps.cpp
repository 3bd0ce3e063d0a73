#include "jobs/job_steps.h"

#include <sys/stat.h>

#include "common/file_write.h"
#include "common/regular_file.h"
#include "jobs/jobs.h"
#include "vossel_patch/pe_check.h"

namespace gf {
namespace {

constexpr const char* kExeName = "WoW.exe";
constexpr const char* kBackupName = "WoW.exe.original";

}  // namespace

std::optional<FolderLock> lock_game_folder(const std::string& game_path, const WorkerSender& sender) {
  auto lock = lock_folder(game_path);
  if (lock && *lock) return std::move(*lock);
  sender.send(msg::Started{});
  fail_job(sender, game_path,
           lock ? "another install or restore is using " + game_path : "lock " + game_path + ": " + lock.error());
  return std::nullopt;
}

Result<std::vector<std::uint8_t>> read_exe_backup(const std::filesystem::path& game_path) {
  const auto unusable = [](const std::string& why) {
    return fail("backup " + std::string(kBackupName) +
                " cannot be used, WoW.exe left as it is (replace or remove the backup): " + why);
  };
  auto bytes = read_regular_file(game_path / kBackupName);
  if (!bytes) return unusable(bytes.error());
  if (auto checked = check_pe_executable(*bytes); !checked) return unusable(checked.error());
  return bytes;
}

bool fail_job(const WorkerSender& sender, std::string file, std::string message) {
  sender.send(msg::Failed{std::move(file), std::move(message)});
  return false;
}

bool continue_unless_cancelled(const CancelFlag& cancel, const WorkerSender& sender) {
  if (!is_cancelled(cancel)) return true;
  sender.send(msg::Cancelled{});
  return false;
}

bool transfer_file(const FileSource& source, std::string_view source_name, const std::filesystem::path& dest,
                   const std::string& shown_name, const CancelFlag& cancel, const ProgressFn& progress,
                   const WorkerSender& sender) {
  sender.send(msg::FileStarted{shown_name});
  auto fetched = source.fetch(source_name, dest, cancel, progress);
  if (fetched) {
    sender.send(msg::FileDone{shown_name, *fetched});
    return true;
  }
  if (fetched.error() == kCancelled) {
    sender.send(msg::Cancelled{});
    return false;
  }
  return fail_job(sender, shown_name, fetched.error());
}

Status ensure_exe_backup(const std::filesystem::path& game_path) {
  struct stat st {};
  if (::stat((game_path / kBackupName).c_str(), &st) == 0) {
    // Made once and never refreshed, so it must stay good: patching on top of a damaged one
    // would leave no way back.
    if (auto backup = read_exe_backup(game_path); !backup) return fail(std::move(backup).error());
    return {};
  }
  // Through a temporary file: an interrupted copy must never leave a truncated
  // backup that a later restore would put over WoW.exe.
  return copy_file_atomic(game_path / kExeName, game_path / kBackupName);
}

bool run_exe_patch_phase(const std::filesystem::path& game_path, std::string_view phase, const ExePatchFn& apply,
                         const WorkerSender& sender) {
  sender.send(msg::Log{std::string(phase) + ": patching WoW.exe..."});
  if (auto backup = ensure_exe_backup(game_path); !backup) return fail_job(sender, kExeName, backup.error());
  const auto exe_path = game_path / kExeName;
  auto exe = read_regular_file(exe_path);
  if (!exe) return fail_job(sender, kExeName, exe.error());
  auto labels = apply(*exe);
  if (!labels) return fail_job(sender, kExeName, labels.error());
  if (auto written = write_file_atomic(exe_path, *exe); !written) {
    return fail_job(sender, kExeName, written.error());
  }
  for (const auto& label : *labels) sender.send(msg::Log{std::string(phase) + ": " + label + " applied"});
  return true;
}

}  // namespace gf
