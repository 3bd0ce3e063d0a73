#pragma once
// An exclusive lock on a folder, so that two programs (two windows, or a window and the
// command line) never fill the same folder at once: they would share its partial files and
// break each other's work. The lock is a flock on a read-only descriptor of the folder
// itself, so nothing is written into the folder, and the system lets go of it when the
// process ends, however it ends.
#include <filesystem>
#include <optional>

#include "common/result.h"
#include "common/unique_fd.h"

namespace gf {

class FolderLock {
 public:
  explicit FolderLock(UniqueFd folder) : folder_(std::move(folder)) {}
  // Letting go closes the descriptor, which ends the lock.

 private:
  UniqueFd folder_;
};

// Takes the lock without waiting. Nothing when another holder has it; the operating system's
// error text when the folder cannot be opened. On a file system that cannot lock at all
// (some network ones) the work goes on unguarded, as it would without this lock.
Result<std::optional<FolderLock>> lock_folder(const std::filesystem::path& folder);

}  // namespace gf
