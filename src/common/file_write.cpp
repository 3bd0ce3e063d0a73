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

// Writes `bytes` through a temporary file, then renames it over `target`.
// `mode` is the permission set the temporary file is created with.
Status write_via_temp(const std::filesystem::path& target, std::span<const std::uint8_t> bytes, mode_t mode) {
  const auto temp = temp_beside(target);
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (fd.get() < 0) return fail(errno_text(errno));
  auto abandon = [&](int err) {
    ::close(fd.release());
    ::unlink(temp.c_str());
    return fail(errno_text(err));
  };
  // The creation mask must not narrow the bits that the target already had.
  if (::fchmod(fd.get(), mode) != 0) return abandon(errno);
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

mode_t target_mode(const std::filesystem::path& target, mode_t fallback) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
  return fallback;
}

mode_t default_file_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

Status write_file_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  return write_via_temp(target, bytes, target_mode(target, default_file_mode()));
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
  // A new copy takes the source's permission bits, as a plain copy would.
  return write_via_temp(to, *bytes, target_mode(to, target_mode(from, default_file_mode())));
}

}  // namespace gf
