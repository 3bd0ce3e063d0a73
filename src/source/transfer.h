#pragma once
// The file that every source writes as its bytes arrive: made anew, progress every MiB,
// and the cancel flag looked at whenever its feeder asks. The local copy, the HTTP download
// and the build of a content archive write a "{}.part" file beside the destination and
// rename it into place; the free-files download joins its parts into a file of its own
// that stays where it is.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <utility>

#include "common/progress.h"
#include "common/result.h"
#include "common/unique_fd.h"

namespace gf {

inline constexpr std::size_t kTransferChunk = 262144;        // 256 KiB
inline constexpr std::uint64_t kProgressStep = 1048576;      // 1 MiB

// "{}.part" beside the destination ("file.part" when it has no file name).
std::filesystem::path partial_path(const std::filesystem::path& dest);

// A file that a transfer writes as its bytes arrive.
class TransferFile {
 public:
  // Made anew (see create_fresh_file: whatever held its name, a planted link included, is
  // removed first); a failure names the path. `total` (0: not known) goes into every report.
  static Result<TransferFile> create(const std::filesystem::path& path, std::uint64_t total, CancelFlag cancel,
                                     ProgressFn progress);
  TransferFile(TransferFile&& other) noexcept = default;
  TransferFile& operator=(TransferFile&&) = delete;
  // Destruction closes the file; it stays unless it was deleted.

  // "cancelled" (the file closed and deleted) when the flag is set. Feeders call it before
  // their first chunk and after every write().
  Status check_cancel();
  // Closes and deletes the file (a failed delete is ignored): for a cancel that the feeder
  // learnt of elsewhere, or a file whose contents are of no use once its making failed.
  void discard();
  // Writes the bytes and reports (done, total != 0, total) when a MiB more is done since
  // the last report.
  Status write(std::span<const std::uint8_t> bytes);
  // Closes the file, which stays where it is.
  Status close();
  std::uint64_t done() const { return done_; }
  // For a writer that places its bytes itself (positioned writes): they count neither as
  // done nor as progress here. The descriptor stays this file's.
  int fd() const { return fd_.get(); }

 protected:
  // (done, total != 0, total).
  void report() const;
  const std::filesystem::path& path() const { return path_; }

 private:
  TransferFile(std::filesystem::path path, UniqueFd fd, std::uint64_t total, CancelFlag cancel, ProgressFn progress);
  std::filesystem::path path_;
  UniqueFd fd_;
  std::uint64_t total_ = 0;
  std::uint64_t done_ = 0;
  std::uint64_t last_ = 0;
  CancelFlag cancel_;
  ProgressFn progress_;
};

// The "{}.part" file of a destination, renamed over it once complete.
class PartialFile : public TransferFile {
 public:
  // Creates the destination's parent folders and the partial file.
  static Result<PartialFile> create(const std::filesystem::path& dest, std::uint64_t total, CancelFlag cancel,
                                    ProgressFn progress);
  // Closes, renames over the destination and reports (done, total != 0, total) once more.
  Status finish();

 private:
  PartialFile(TransferFile file, std::filesystem::path dest) : TransferFile(std::move(file)), dest_(std::move(dest)) {}
  std::filesystem::path dest_;
};

// Copies an open file (taken over and closed) into place through PartialFile,
// reading 256 KiB at a time until the source ends.
Status copy_with_progress(std::FILE* source, std::uint64_t total, const std::filesystem::path& dest,
                          const CancelFlag& cancel, const ProgressFn& progress);

}  // namespace gf
