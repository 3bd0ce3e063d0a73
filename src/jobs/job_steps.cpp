#include "jobs/job_steps.h"

#include <sys/stat.h>

#include <span>

#include "common/file_write.h"
#include "common/regular_file.h"
#include "jobs/jobs.h"
#include "vossel_patch/pe_check.h"

namespace gf {
namespace {

constexpr const char* kExeName = "WoW.exe";
constexpr const char* kBackupName = "WoW.exe.original";

// Whether there is a backup to go on with: false when there is none (its status cannot be
// read, normally because nothing is there), a text when the one there cannot be used. It is
// made once and never refreshed, so it must stay good: patching on top of a damaged one would
// leave no way back.
Result<bool> find_exe_backup(const std::filesystem::path& game_path) {
  struct stat st {};
  if (::stat((game_path / kBackupName).c_str(), &st) != 0) return false;
  if (auto backup = read_exe_backup(game_path); !backup) return fail(std::move(backup).error());
  return true;
}

// Copies WoW.exe, whose bytes as read are `exe`, to the backup. Only a whole executable becomes
// the backup, as only one is ever restored: anything else would be refused later, and the
// executable patched on top of it could not be put back. Through a temporary file: an
// interrupted copy must never leave a truncated backup that a later restore would put over
// WoW.exe.
Status make_exe_backup(const std::filesystem::path& game_path, std::span<const std::uint8_t> exe) {
  if (auto checked = check_pe_executable(exe); !checked) return checked;
  return copy_file_atomic(game_path / kExeName, game_path / kBackupName);
}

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
  // Two names of one file hold one copy of it: the patch would write over the only unpatched
  // bytes, a restore would copy the file onto itself and then delete it.
  if (backup_is_the_exe(game_path)) return unusable("it is the same file as WoW.exe (a link), not a copy of it");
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

bool backup_is_the_exe(const std::filesystem::path& game_path) {
  return is_same_file(game_path / kExeName, game_path / kBackupName);
}

bool run_exe_patch_phase(const std::filesystem::path& game_path, std::string_view phase, const ExePatchFn& apply,
                         const WorkerSender& sender) {
  sender.send(msg::Log{std::string(phase) + ": patching WoW.exe..."});
  auto backed_up = find_exe_backup(game_path);
  if (!backed_up) return fail_job(sender, kExeName, backed_up.error());
  const auto exe_path = game_path / kExeName;
  auto exe = read_regular_file(exe_path);
  if (!exe) return fail_job(sender, kExeName, exe.error());
  // Patched in memory before the backup is made, so that a file the patch cannot take ends the
  // phase with the patch's own text and is not kept as the backup. A patch that fails for
  // another reason (an unknown version) still leaves the backup of a whole executable.
  auto patched = *exe;
  auto labels = apply(patched);
  if (!*backed_up) {
    if (auto made = make_exe_backup(game_path, *exe); !made) {
      return fail_job(sender, kExeName, labels ? made.error() : labels.error());
    }
  }
  if (!labels) return fail_job(sender, kExeName, labels.error());
  if (auto written = write_file_atomic(exe_path, patched); !written) {
    return fail_job(sender, kExeName, written.error());
  }
  for (const auto& label : *labels) sender.send(msg::Log{std::string(phase) + ": " + label + " applied"});
  return true;
}

}  // namespace gf
