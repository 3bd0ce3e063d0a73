/*
 * Refuses anything but a regular file both before and after opening it. open_regular_file checks
 * the path's status with stat, opens without waiting, checks the opened descriptor with fstat, and
 * only then turns blocking back on. Every mode check goes through refuse_non_regular_mode, so all
 * refusals read the same. read_regular_file builds on open_regular_file and leaves the size limit
 * to read_open_file.
 */
#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/errno_text.h"
#include "common/file_write.h"

namespace gf {
namespace {

// O_NONBLOCK keeps a FIFO or device from holding up the open, and O_NOCTTY keeps a terminal from
// becoming the process's controlling one.
Result<UniqueFd> open_nonblocking(const std::filesystem::path& path, int access) {
  UniqueFd fd(::open(path.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return fail(errno_text(errno));
  return fd;
}

}  // namespace

Result<UniqueFd> open_regular_file(const std::filesystem::path& path, OpenFor purpose) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(errno_text(errno));
  // A FIFO or device found here is refused before any open is tried.
  if (auto refused = refuse_non_regular_mode(st.st_mode); !refused) return fail(std::move(refused).error());
  auto fd = open_nonblocking(path, purpose == OpenFor::Writing ? O_WRONLY : O_RDONLY);
  if (!fd) return fd;
  // This check holds for the file actually opened, whatever the path leads to by now.
  if (::fstat(fd->get(), &st) != 0) return fail(errno_text(errno));
  if (auto refused = refuse_non_regular_mode(st.st_mode); !refused) return fail(std::move(refused).error());
  const int flags = ::fcntl(fd->get(), F_GETFL);
  // Clearing O_NONBLOCK lets later reads and writes on this regular file block as usual. When
  // fcntl fails, the descriptor is closed as `fd` goes out of scope on return.
  if (flags < 0 || ::fcntl(fd->get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(errno_text(errno));
  return fd;
}

Result<std::vector<std::uint8_t>> read_regular_file(const std::filesystem::path& path,
                                                    std::optional<std::uint64_t> max_bytes) {
  auto fd = open_regular_file(path);
  if (!fd) return fail(std::move(fd).error());
  return read_open_file(fd->get(), max_bytes);
}

Status refuse_non_regular(const std::filesystem::path& path) {
  struct stat st {};
  // Any stat failure passes here, not only a path that leads nowhere.
  if (::stat(path.c_str(), &st) != 0) return {};
  return refuse_non_regular_mode(st.st_mode);
}

Status refuse_non_regular_mode(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return fail(errno_text(EISDIR));
  const char* kind = S_ISFIFO(mode)   ? "FIFO"
                     : S_ISCHR(mode)  ? "character device"
                     : S_ISBLK(mode)  ? "block device"
                     : S_ISSOCK(mode) ? "socket"
                                      : "special file";
  return fail(std::string("not a regular file (") + kind + ")");
}

bool is_regular_file_followed(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

Result<UniqueFd> open_without_waiting(const std::filesystem::path& path) { return open_nonblocking(path, O_RDONLY); }

}  // namespace gf
