#pragma once
// Steps shared by the install and restore workers. Each returns false once it
// has sent the job's last message (Cancelled or Failed); the worker then stops.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/folder_lock.h"
#include "common/progress.h"
#include "common/result.h"
#include "jobs/worker_msg.h"
#include "source/file_source.h"

namespace gf {

// Takes the game folder's lock, to be held until the job's last message: two jobs in one
// folder would share its partial files. When another job holds it (or the folder cannot be
// opened), sends Started and Failed naming the folder, and gives nothing.
std::optional<FolderLock> lock_game_folder(const std::string& game_path, const WorkerSender& sender);

// The contents of WoW.exe.original in the game folder, when it reads as a whole executable and
// is not WoW.exe itself. Otherwise a text that says the backup cannot be used, ending with why:
// the backup is what a restore puts over WoW.exe, so a damaged one is never trusted.
Result<std::vector<std::uint8_t>> read_exe_backup(const std::filesystem::path& game_path);

// Whether WoW.exe and WoW.exe.original in the game folder are one file (the same device and
// inode once links are followed): a link either way, two links to one file, or hard links.
bool backup_is_the_exe(const std::filesystem::path& game_path);

// Sends Failed naming `file`; always false.
bool fail_job(const WorkerSender& sender, std::string file, std::string message);

// Sends Cancelled when the flag is set.
bool continue_unless_cancelled(const CancelFlag& cancel, const WorkerSender& sender);

// FileStarted, the fetch, then FileDone; Cancelled for "cancelled", otherwise
// Failed naming `shown_name`.
bool transfer_file(const FileSource& source, std::string_view source_name, const std::filesystem::path& dest,
                   const std::string& shown_name, const CancelFlag& cancel, const ProgressFn& progress,
                   const WorkerSender& sender);

// Changes the executable's bytes in memory; the labels applied, in order.
using ExePatchFn = std::function<Result<std::vector<std::string>>(std::vector<std::uint8_t>&)>;

// One patch phase of WoW.exe: "{phase}: patching WoW.exe...", read, patch in memory, the
// one-time backup, write, then "{phase}: {label} applied" for each label.
// Any error sends Failed for "WoW.exe"; nothing is written after an error.
bool run_exe_patch_phase(const std::filesystem::path& game_path, std::string_view phase, const ExePatchFn& apply,
                         const WorkerSender& sender);

}  // namespace gf
