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

namespace gf {
namespace {

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

std::filesystem::path temp_beside(const std::filesystem::path& target) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  auto name = target.filename().string();
  if (name.empty()) name = "file";
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(rng()));
  return target.parent_path() / ("." + name + suffix);
}

class FdGuard {
 public:
  explicit FdGuard(int fd) : fd_(fd) {}
  ~FdGuard() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    off += static_cast<std::size_t>(n);
  }
  return {};
}

// Fills a temporary file through `fill`, then renames it over `target`.
// `mode` is the permission set the temporary file is created with.
Status write_via_temp(const std::filesystem::path& target, const FileFiller& fill, mode_t mode) {
  const auto temp = temp_beside(target);
  FdGuard fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (fd.get() < 0) return fail(errno_text(errno));
  auto abandon = [&](int err) {
    ::close(fd.release());
    ::unlink(temp.c_str());
    return fail(errno_text(err));
  };
  // The creation mask must not narrow the bits that the target already had.
  if (::fchmod(fd.get(), mode) != 0) return abandon(errno);
  if (auto filled = fill(fd.get()); !filled) {
    ::close(fd.release());
    ::unlink(temp.c_str());
    return filled;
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
  return write_file_atomic(target, [bytes](int fd) { return write_all(fd, bytes); });
}

Status write_file_atomic(const std::filesystem::path& target, const FileFiller& fill) {
  return write_via_temp(target, fill, target_mode(target, default_file_mode()));
}

Status write_file_atomic(const std::filesystem::path& target, std::string_view text) {
  return write_file_atomic(target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path) {
  FdGuard fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return fail(errno_text(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(errno_text(errno));
  // The size is known: the bytes go straight into a buffer of that size, in one read where
  // the system allows. A file that grows meanwhile is read on to its end.
  std::vector<std::uint8_t> data(static_cast<std::size_t>(st.st_size));
  std::size_t filled = 0;
  std::uint8_t more[1 << 16];
  for (;;) {
    const bool full = filled == data.size();
    const ssize_t n = full ? ::read(fd.get(), more, sizeof more) : ::read(fd.get(), data.data() + filled, data.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    if (n == 0) break;
    if (full) data.insert(data.end(), more, more + n);
    filled += static_cast<std::size_t>(n);
  }
  data.resize(filled);
  return data;
}

Status copy_file_atomic(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto bytes = read_file_bytes(from);
  if (!bytes) return fail(bytes.error());
  // A new copy takes the source's permission bits, as a plain copy would.
  return write_via_temp(to, [&](int fd) { return write_all(fd, *bytes); },
                        target_mode(to, target_mode(from, default_file_mode())));
}

std::string lossy_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  while (i < s.size()) {
    unsigned char c = p[i];
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07;
    }
    bool ok = len != 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if (ok) {
      static constexpr std::uint32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= min_for_len[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    if (ok) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      // One replacement character per maximal invalid prefix, as the usual lossy decoders do.
      out += "\xEF\xBF\xBD";
      std::size_t k = 1;
      if (len != 0) {
        while (k < len && i + k < s.size() && (p[i + k] & 0xC0) == 0x80) ++k;
      }
      i += k;
    }
  }
  return out;
}

std::string path_display(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

}  // namespace gf
