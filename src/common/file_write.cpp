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
#include "common/regular_file.h"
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

// Copies what `from` holds, from its start, to `to`.
Status copy_descriptor(int from, int to) {
  if (::lseek(from, 0, SEEK_SET) < 0) return fail(errno_text(errno));
  std::vector<std::uint8_t> chunk(1 << 20);
  for (;;) {
    const ssize_t n = ::read(from, chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    if (n == 0) return {};
    if (auto written = write_all(to, std::span(chunk.data(), static_cast<std::size_t>(n))); !written) return written;
  }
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

Status write_whole_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes, mode_t new_bits) {
  auto file = AtomicFile::open(target, new_bits);
  if (!file) return fail(std::move(file).error());
  if (auto written = write_all(file->fd(), bytes); !written) return written;
  return file->commit();
}

}  // namespace

// A regular file (or none) is replaced through a temporary file beside it. A new file takes
// `bits` narrowed by the process's creation mask (the kernel applies it, so the mask is never
// read or changed here); a replaced file keeps exactly the bits it had (`exact`).
Result<AtomicFile> AtomicFile::open_temp(const std::filesystem::path& path, mode_t bits, bool exact) {
  const auto temp = temp_beside(path);
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, bits));
  if (fd.get() < 0) return fail(errno_text(errno));
  AtomicFile file(Kind::ViaTemp, path, temp, std::move(fd));
  if (exact && ::fchmod(file.fd_.get(), bits) != 0) return fail(errno_text(errno));
  return file;
}

// A device, a FIFO or another node that is not a regular file takes the bytes
// itself: renaming a file over it would put a plain file in its place. The
// contents may be written at positions, which a FIFO cannot take: for a node
// that cannot seek, they are made in an unnamed temporary file first and then
// streamed into the node in order.
Result<AtomicFile> AtomicFile::open_in_place(const std::filesystem::path& path) {
  UniqueFd node(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (node.get() < 0) return fail(errno_text(errno));
  if (::lseek(node.get(), 0, SEEK_CUR) >= 0) return AtomicFile(Kind::InPlace, path, {}, std::move(node));
  std::error_code ec;
  auto spool_folder = std::filesystem::temp_directory_path(ec);
  if (ec) spool_folder = "/tmp";
  UniqueFd spool(::open(spool_folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600));
  if (spool.get() < 0) return fail(errno_text(errno));
  AtomicFile file(Kind::Spooled, path, {}, std::move(spool));
  file.node_ = std::move(node);
  return file;
}

// A link is followed and the file it leads to replaced; anything that is not a regular file
// is written in place.
Result<AtomicFile> AtomicFile::open(const std::filesystem::path& target, mode_t new_bits) {
  auto path = follow_links(target);
  if (!path) return fail(std::move(path).error());
  struct stat st {};
  if (::stat(path->c_str(), &st) != 0) return open_temp(*path, new_bits, false);
  if (!S_ISREG(st.st_mode)) return open_in_place(*path);
  return open_temp(*path, static_cast<mode_t>(st.st_mode & 07777), true);
}

AtomicFile::AtomicFile(Kind kind, std::filesystem::path target, std::filesystem::path temp, UniqueFd fd)
    : kind_(kind), target_(std::move(target)), temp_(std::move(temp)), fd_(std::move(fd)) {}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : kind_(other.kind_),
      target_(std::move(other.target_)),
      temp_(std::exchange(other.temp_, {})),
      fd_(std::move(other.fd_)),
      node_(std::move(other.node_)) {}

AtomicFile::~AtomicFile() { abandon(); }

void AtomicFile::abandon() {
  fd_.reset();
  node_.reset();
  if (!temp_.empty()) ::unlink(std::exchange(temp_, {}).c_str());
}

Status AtomicFile::commit() {
  const auto failed = [&](int err) {
    abandon();
    return fail(errno_text(err));
  };
  switch (kind_) {
    case Kind::InPlace:
      return fd_.close();
    case Kind::Spooled:
      if (auto copied = copy_descriptor(fd_.get(), node_.get()); !copied) {
        abandon();
        return copied;
      }
      fd_.reset();
      return node_.close();
    case Kind::ViaTemp:
      break;
  }
  if (::fsync(fd_.get()) != 0) return failed(errno);
  if (::close(fd_.release()) != 0) return failed(errno);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return failed(errno);
  temp_.clear();
  return {};
}

Status write_file_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  return write_whole_file(target, bytes, 0666);
}

Status write_file_atomic(const std::filesystem::path& target, std::string_view text) {
  return write_file_atomic(target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Result<UniqueFd> create_fresh_file(const std::filesystem::path& path, mode_t bits) {
  ::unlink(path.c_str());  // what cannot be removed makes the exclusive create fail below
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, bits));
  if (!fd) return fail(errno_text(errno));
  return fd;
}

Result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return fail(errno_text(errno));
  return read_open_file(fd.get());
}

Result<std::vector<std::uint8_t>> read_open_file(int fd, std::optional<std::uint64_t> max_bytes) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(errno_text(errno));
  const auto beyond_cap = [&](std::uint64_t size) { return max_bytes && size > *max_bytes; };
  const auto too_large = [&] { return fail("larger than " + std::to_string(*max_bytes) + " bytes"); };
  if (beyond_cap(static_cast<std::uint64_t>(st.st_size))) return too_large();
  // The size is known: the bytes go straight into a buffer of that size, in one read where
  // the system allows. A file that grows meanwhile is read on to its end.
  std::vector<std::uint8_t> data(static_cast<std::size_t>(st.st_size));
  std::size_t filled = 0;
  std::uint8_t more[1 << 16];
  for (;;) {
    const bool full = filled == data.size();
    const ssize_t n = full ? ::read(fd, more, sizeof more) : ::read(fd, data.data() + filled, data.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    if (n == 0) break;
    if (full) data.insert(data.end(), more, more + n);
    filled += static_cast<std::size_t>(n);
    if (beyond_cap(filled)) return too_large();
  }
  data.resize(filled);
  return data;
}

Status copy_file_atomic(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto bytes = read_regular_file(from);
  if (!bytes) return fail(bytes.error());
  // A new copy takes the source's permission bits under the creation mask, as a plain copy would.
  struct stat st {};
  const mode_t source_bits = ::stat(from.c_str(), &st) == 0 ? static_cast<mode_t>(st.st_mode & 07777) : 0666;
  return write_whole_file(to, *bytes, source_bits);
}

}  // namespace gf
