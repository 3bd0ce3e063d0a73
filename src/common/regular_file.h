#pragma once
// Opening and reading files that must be regular files (a symbolic link to one counts). A
// plain open of a FIFO waits for a writer (or, for writing, a reader), and one of a device
// may never return or may change the device's state; either would leave a job stuck where no
// cancel reaches it. So the path's status is looked at first, the open itself never waits,
// and the opened file is checked once more (the path may have been replaced in between).
// Anything else is refused with "not a regular file ({kind})", or the system's "Is a
// directory" for a folder.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/result.h"
#include "common/unique_fd.h"

namespace gf {

enum class OpenFor {
  Reading,
  Writing,  // in place: nothing is created and nothing is cut
};

// Open as asked, in ordinary (blocking) mode once it is known to be a regular file.
Result<UniqueFd> open_regular_file(const std::filesystem::path& path, OpenFor purpose = OpenFor::Reading);

// The whole contents, or the refusal or the operating system's error text. With `max_bytes`,
// a file larger than that, when opened or by growing while it is read, fails with
// "larger than {max_bytes} bytes".
Result<std::vector<std::uint8_t>> read_regular_file(const std::filesystem::path& path,
                                                    std::optional<std::uint64_t> max_bytes = std::nullopt);

// Fails with the refusal above when an existing `path` (links followed) is something other
// than a regular file; a path that leads nowhere is fine. For a file about to be written whole.
Status refuse_non_regular(const std::filesystem::path& path);
// The same for a status already looked at: `mode` is the st_mode of stat or fstat.
Status refuse_non_regular_mode(mode_t mode);

// Whether `path` (links followed) is a regular file; a path that leads nowhere is not.
bool is_regular_file_followed(const std::filesystem::path& path);

// Whether both paths lead to one existing file (links followed, also hard links: the same
// device and inode), whatever their names. A path that leads nowhere is no file.
bool is_same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// Any node opened for reading without waiting, for a reader that judges by itself what it got
// (its size, its first bytes): a FIFO opens at once, writer or none, and reads as empty; a
// terminal never becomes the process's own. The descriptor stays non-blocking.
Result<UniqueFd> open_without_waiting(const std::filesystem::path& path);

}  // namespace gf
