#pragma once
// The chunked transfer shared by every source that writes a file: parent
// folders, the "{}.part" file beside the destination, progress every MiB and
// once at the end, the cancel flag before the first chunk and after each one,
// and the final rename. The local copy and the HTTP download feed it from
// different readers.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>

#include "common/progress.h"
#include "common/result.h"
#include "common/unique_fd.h"

namespace gf {

inline constexpr std::size_t kTransferChunk = 262144;        // 256 KiB
inline constexpr std::uint64_t kProgressStep = 1048576;      // 1 MiB

// "{}.part" beside the destination ("file.part" when it has no file name).
std::filesystem::path partial_path(const std::filesystem::path& dest);

class PartialFile {
 public:
  // Creates the destination's parent folders and the partial file, made anew (see
  // create_fresh_file: whatever held its name, a planted link included, is removed first).
  static Result<PartialFile> create(const std::filesystem::path& dest, std::uint64_t total, CancelFlag cancel,
                                    ProgressFn progress);
  PartialFile(PartialFile&& other) noexcept = default;
  PartialFile& operator=(PartialFile&&) = delete;
  // Destruction closes the file; the partial file stays unless it was deleted.

  // A push-style feeder (an HTTP write callback) calls check_cancel() before its first
  // chunk and after every write(), then finish() at the end of the data.

  // "cancelled" (the partial file closed and deleted) when the flag is set.
  Status check_cancel();
  // Closes and deletes the partial file (a failed delete is ignored): for a cancel that the feeder
  // learnt of elsewhere, or a file whose contents are of no use once its making failed.
  void discard();
  // Writes the bytes and reports progress when a MiB more is done since the last report.
  Status write(std::span<const std::uint8_t> bytes);
  // Closes, renames over the destination and reports (done, total != 0, total) once more.
  Status finish();
  std::uint64_t done() const { return done_; }
  // For a writer that places its bytes itself (positioned writes): they count neither as
  // done nor as progress here. The descriptor stays this file's.
  int fd() const { return fd_.get(); }

 private:
  PartialFile(std::filesystem::path dest, std::filesystem::path part, UniqueFd fd, std::uint64_t total, CancelFlag cancel,
              ProgressFn progress);
  void report() const;
  std::filesystem::path dest_;
  std::filesystem::path part_;
  UniqueFd fd_;
  std::uint64_t total_ = 0;
  std::uint64_t done_ = 0;
  std::uint64_t last_ = 0;
  CancelFlag cancel_;
  ProgressFn progress_;
};

// Copies an open file (taken over and closed) into place through PartialFile,
// reading 256 KiB at a time until the source ends.
Status copy_with_progress(std::FILE* source, std::uint64_t total, const std::filesystem::path& dest,
                          const CancelFlag& cancel, const ProgressFn& progress);

}  // namespace gf
