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

// Empty for a regular file; otherwise the text that refuses it.
std::string refusal_for(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return errno_text(EISDIR);
  const char* kind = S_ISFIFO(mode)   ? "FIFO"
                     : S_ISCHR(mode)  ? "character device"
                     : S_ISBLK(mode)  ? "block device"
                     : S_ISSOCK(mode) ? "socket"
                                      : "special file";
  return std::string("not a regular file (") + kind + ")";
}

}  // namespace

Result<UniqueFd> open_regular_file(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(errno_text(errno));
  if (auto refusal = refusal_for(st.st_mode); !refusal.empty()) return fail(std::move(refusal));
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return fail(errno_text(errno));
  if (::fstat(fd.get(), &st) != 0) return fail(errno_text(errno));
  if (auto refusal = refusal_for(st.st_mode); !refusal.empty()) return fail(std::move(refusal));
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(errno_text(errno));
  return fd;
}

Result<std::vector<std::uint8_t>> read_regular_file(const std::filesystem::path& path) {
  auto fd = open_regular_file(path);
  if (!fd) return fail(std::move(fd).error());
  return read_open_file(fd->get());
}

Status refuse_non_regular(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  if (auto refusal = refusal_for(st.st_mode); !refusal.empty()) return fail(std::move(refusal));
  return {};
}

}  // namespace gf
