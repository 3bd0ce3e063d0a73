#pragma once
// The settings file on disk. The file is the user's: loading must never wait on it or read
// without end, and saving must never replace a file the user may not write, nor wait on a
// node that is not a plain file.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace gf::config_detail {

// The whole text of the settings file. Fails, without waiting, for anything but a regular file
// (a FIFO, a device, a folder, also behind a link) and for a file above kMaxSettingsFileBytes.
Result<std::string> read_settings_file(const std::filesystem::path& file);

// Puts `text` in the settings file: a new file, or a regular file the user may write, is
// replaced through a temporary file beside it so that a crash never leaves half a file; when
// its folder allows no new file there, the file is overwritten in place instead. Fails for a
// file the user may not write and for a node that is not a regular file, which are left as
// they are.
Status write_settings_file(const std::filesystem::path& file, std::string_view text);

}  // namespace gf::config_detail
