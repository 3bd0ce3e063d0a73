#pragma once
// Writing whole files safely: the bytes go to a temporary file in the same
// folder, are flushed to disk and then renamed over the target, so a crash or
// a full disk never leaves a truncated target behind. An existing target keeps
// its permission bits; a new one gets 0666 under the process's creation mask.
// A symbolic link is followed: the file it leads to is replaced the same way
// and the link stays. A target that exists and is no regular file (a device,
// a FIFO) is written in place, never replaced. Safe to call from several
// threads at once.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>
#include <string_view>

#include <sys/types.h>

#include "common/result.h"
#include "common/unique_fd.h"

namespace gf {

Status write_file_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);
Status write_file_atomic(const std::filesystem::path& target, std::string_view text);

// The same write held open, for contents written as they are made (an archive streamed
// while it is built), so that the caller settles where they go before it makes them: they
// go into fd() (positioned writes may be used) and reach the target, by the rules above,
// only with commit(). Dropped without a commit, it removes its temporary file and leaves the
// target as it was (a node written in place keeps what it was given).
class AtomicFile {
 public:
  // Fails with the system's text.
  static Result<AtomicFile> open(const std::filesystem::path& target, mode_t new_bits = 0666);
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&&) = delete;
  ~AtomicFile();

  int fd() const { return fd_.get(); }
  // Flushes and renames over the target (a node is handed its bytes instead); fails with the
  // system's text. Called once.
  Status commit();

 private:
  enum class Kind { ViaTemp, InPlace, Spooled };
  AtomicFile(Kind kind, std::filesystem::path target, std::filesystem::path temp, UniqueFd fd);
  static Result<AtomicFile> open_temp(const std::filesystem::path& path, mode_t bits, bool exact);
  static Result<AtomicFile> open_in_place(const std::filesystem::path& path);
  void abandon();

  Kind kind_;
  std::filesystem::path target_;
  std::filesystem::path temp_;  // empty once renamed or removed
  UniqueFd fd_;                 // what the contents go into
  UniqueFd node_;               // the node that takes a spooled file's bytes at the commit
};

// Copies `from`, which must be a regular file (see common/regular_file.h), to `to` through a
// temporary file beside `to`.
Status copy_file_atomic(const std::filesystem::path& from, const std::filesystem::path& to);

// A file made anew at `path` and open for writing, for files such as partial downloads
// whose name anyone who can write the folder may occupy first: whatever is there is
// removed, and the new file is created exclusively and never through a link, so a link
// planted at the name cannot lead the bytes elsewhere. Fails with the system's text.
Result<UniqueFd> create_fresh_file(const std::filesystem::path& path, mode_t bits = 0666);

// The whole contents of a file, or the operating system's error text.
Result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path);
// The same for a file already open for reading, from where it stands to its end. With
// `max_bytes`, a file larger than that, by its size or by what it yields, fails with
// "larger than {max_bytes} bytes" (at most a read beyond the cap is taken in).
Result<std::vector<std::uint8_t>> read_open_file(int fd, std::optional<std::uint64_t> max_bytes = std::nullopt);

}  // namespace gf
