#include "common/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include "common/errno_text.h"
#include "common/unique_fd.h"

namespace gf {
namespace {

std::filesystem::path temp_beside(const std::filesystem::path& target) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  auto name = target.filename().string();
  if (name.empty()) name = "file";
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(rng()));
  return target.parent_path() / ("." + name + suffix);
}

// How the temporary file gets its permission bits: a new file takes `bits`
// narrowed by the process's creation mask (the kernel applies it, so the mask
// is never read or changed here); a replaced file keeps exactly the bits it had.
struct NewMode {
  mode_t bits;
  bool exact;
};

// Writes `bytes` through a temporary file beside `target`, then renames it
// over `target`.
Status write_via_temp(const std::filesystem::path& target, std::span<const std::uint8_t> bytes, NewMode mode) {
  const auto temp = temp_beside(target);
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode.bits));
  if (fd.get() < 0) return fail(errno_text(errno));
  auto abandon = [&](int err) {
    ::close(fd.release());
    ::unlink(temp.c_str());
    return fail(errno_text(err));
  };
  if (mode.exact && ::fchmod(fd.get(), mode.bits) != 0) return abandon(errno);
  if (auto written = write_all(fd.get(), bytes); !written) {
    fd.reset();
    ::unlink(temp.c_str());
    return written;
  }
  if (::fsync(fd.get()) != 0) return abandon(errno);
  if (::close(fd.release()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return fail(errno_text(err));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return fail(errno_text(err));
  }
  return {};
}

// A device, a FIFO or another node that is not a regular file takes the bytes
// itself: renaming a file over it would put a plain file in its place.
Status write_in_place(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  UniqueFd fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
  if (fd.get() < 0) return fail(errno_text(errno));
  if (auto written = write_all(fd.get(), bytes); !written) return written;
  return fd.close();
}

// The path a write of `target` lands on: `target` itself, or the path its
// chain of symbolic links leads to (which need not exist yet).
Result<std::filesystem::path> follow_links(const std::filesystem::path& target) {
  constexpr int kMaxLinks = 40;  // as the kernel's own limit for a path
  std::filesystem::path path = target;
  for (int links = 0; links < kMaxLinks; ++links) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::error_code ec;
    const auto next = std::filesystem::read_symlink(path, ec);
    if (ec) return fail(ec.message());
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return fail(errno_text(ELOOP));
}

// A link is followed and the file it leads to replaced; a regular file (or
// none) is replaced through a temporary file beside it, keeping an existing
// file's bits; anything else is written in place.
Status write_whole_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes, mode_t new_bits) {
  auto path = follow_links(target);
  if (!path) return fail(std::move(path).error());
  struct stat st {};
  if (::stat(path->c_str(), &st) != 0) return write_via_temp(*path, bytes, NewMode{new_bits, false});
  if (!S_ISREG(st.st_mode)) return write_in_place(*path, bytes);
  return write_via_temp(*path, bytes, NewMode{static_cast<mode_t>(st.st_mode & 07777), true});
}

}  // namespace

Status write_file_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  return write_whole_file(target, bytes, 0666);
}

Status write_file_atomic(const std::filesystem::path& target, std::string_view text) {
  return write_file_atomic(target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return fail(errno_text(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(errno_text(errno));
  std::vector<std::uint8_t> data;
  data.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    if (n == 0) break;
    data.insert(data.end(), buf, buf + n);
  }
  return data;
}

Status copy_file_atomic(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto bytes = read_file_bytes(from);
  if (!bytes) return fail(bytes.error());
  // A new copy takes the source's permission bits under the creation mask, as a plain copy would.
  struct stat st {};
  const mode_t source_bits = ::stat(from.c_str(), &st) == 0 ? static_cast<mode_t>(st.st_mode & 07777) : 0666;
  return write_whole_file(to, *bytes, source_bits);
}

}  // namespace gf
