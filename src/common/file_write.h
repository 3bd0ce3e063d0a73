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
#include <functional>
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

// Writes the contents into a file descriptor open for writing (positioned writes may be
// used); a failure is given back unchanged.
using FileFiller = std::function<Status(int fd)>;
// The same for contents written as they are made (an archive streamed while it is built):
// `fill` writes into the temporary file; when it fails, the temporary file is removed, the
// target is left as it was and fill's text is the result. Links and nodes that are not
// regular files are treated as above.
Status write_file_atomic(const std::filesystem::path& target, const FileFiller& fill);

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
