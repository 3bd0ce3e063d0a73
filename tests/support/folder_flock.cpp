/*
 * Opens the folder read-only and tries a nonblocking exclusive flock once; closing the descriptor
 * in the destructor releases any lock held.
 */
#include "support/folder_flock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <stdexcept>

namespace gf::test {

FolderFlock::FolderFlock(const std::filesystem::path& folder) {
  fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("cannot open the folder " + folder.string());
  held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

FolderFlock::~FolderFlock() { ::close(fd_); }

}  // namespace gf::test
