/*
 * Does the closing for UniqueFd, and writes whole buffers to raw descriptors.
 */
#include "common/unique_fd.h"

#include <unistd.h>

#include <cerrno>

#include "common/errno_text.h"

namespace gf {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

Status UniqueFd::close() {
  if (fd_ < 0) return fail(errno_text(EBADF));
  // release() runs first, so the object holds -1 even when close fails.
  if (::close(release()) != 0) return fail(errno_text(errno));
  return {};
}

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n < 0) {
      // An interrupted write retries from the same offset. A short write advances off, and the
      // loop writes the rest.
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    off += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace gf
