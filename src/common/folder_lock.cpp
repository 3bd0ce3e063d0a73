#include "common/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "common/errno_text.h"

namespace gf {

Result<std::optional<FolderLock>> lock_folder(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return fail(errno_text(errno));
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return std::optional<FolderLock>{};
    break;  // no locking here (ENOLCK, EOPNOTSUPP, or EBADF where locks need a file open for writing)
  }
  return std::optional<FolderLock>{FolderLock(std::move(fd))};
}

}  // namespace gf
