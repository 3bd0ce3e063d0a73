#pragma once
// Opening and reading files that must be regular files (a symbolic link to one counts). A
// plain open of a FIFO waits for a writer, and one of a device may never return or may
// change the device's state; either would leave a job stuck where no cancel reaches it. So
// the path's status is looked at first, the open itself never waits, and the opened file is
// checked once more (the path may have been replaced in between). Anything else is refused
// with "not a regular file ({kind})", or the system's "Is a directory" for a folder.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/result.h"
#include "common/unique_fd.h"

namespace gf {

// Open for reading, in ordinary (blocking) mode once it is known to be a regular file.
Result<UniqueFd> open_regular_file(const std::filesystem::path& path);

// The whole contents, or the refusal or the operating system's error text.
Result<std::vector<std::uint8_t>> read_regular_file(const std::filesystem::path& path);

// Fails with the refusal above when an existing `path` (links followed) is something other
// than a regular file; a path that leads nowhere is fine. For a file about to be written whole.
Status refuse_non_regular(const std::filesystem::path& path);

}  // namespace gf
