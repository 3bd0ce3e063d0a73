#include "config/settings_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>
#include <system_error>

#include "common/errno_text.h"
#include "common/file_write.h"
#include "common/regular_file.h"
#include "common/unique_fd.h"
#include "config/config.h"

namespace gf::config_detail {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// True when the user may make a file in the folder that holds `file` (after its links).
bool may_add_file_beside(const std::filesystem::path& file) {
  std::error_code ec;
  const auto real = std::filesystem::canonical(file, ec);
  if (ec) return true;  // let the replacement itself report what is wrong
  return ::faccessat(AT_FDCWD, real.parent_path().c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Overwrites the regular file at `file` and cuts it to the new length; its bits and owner stay.
Status overwrite_in_place(const std::filesystem::path& file, std::string_view text) {
  auto fd = open_regular_file(file, OpenFor::Writing);
  if (!fd) return fail(std::move(fd).error());
  if (auto written = write_all(fd->get(), bytes_of(text)); !written) return written;
  if (::ftruncate(fd->get(), static_cast<off_t>(text.size())) != 0) return fail(errno_text(errno));
  if (::fsync(fd->get()) != 0) return fail(errno_text(errno));
  return fd->close();
}

}  // namespace

Result<std::string> read_settings_file(const std::filesystem::path& file) {
  auto bytes = read_regular_file(file, kMaxSettingsFileBytes);
  if (!bytes) return fail(std::move(bytes).error());
  return std::string(bytes->begin(), bytes->end());
}

Status write_settings_file(const std::filesystem::path& file, std::string_view text) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    if (errno != ENOENT) return fail(errno_text(errno));
    return write_file_atomic(file, text);  // a new file
  }
  // Writing into a FIFO or a device could wait without end; the settings are no such thing.
  if (auto refused = refuse_non_regular_mode(st.st_mode); !refused) return refused;
  // A rename replaces a file whatever its own bits say: ask first whether the user may write it.
  if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) return fail(errno_text(errno));
  if (!may_add_file_beside(file)) return overwrite_in_place(file, text);
  return write_file_atomic(file, text);
}

}  // namespace gf::config_detail
