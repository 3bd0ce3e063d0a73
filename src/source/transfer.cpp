#include "source/transfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

#include "common/file_write.h"

namespace gf {
namespace {

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

struct FileCloser {
  void operator()(std::FILE* file) const {
    if (file) std::fclose(file);
  }
};

}  // namespace

std::filesystem::path partial_path(const std::filesystem::path& dest) {
  const auto last = dest.filename();
  std::string name = path_display(last);
  // A destination ending in "..", "." or a separator has no file name of its own.
  if (name.empty() || name == "." || name == "..") name = "file";
  return dest.parent_path() / (name + ".part");
}

Result<PartialFile> PartialFile::create(const std::filesystem::path& dest, std::uint64_t total, CancelFlag cancel,
                                        ProgressFn progress) {
  const auto parent = dest.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return fail(ec.message());
  }
  auto part = partial_path(dest);
  // A partial file left by an earlier run is emptied and reused.
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(errno_text(errno));
  return PartialFile(dest, std::move(part), fd, total, std::move(cancel), std::move(progress));
}

PartialFile::PartialFile(std::filesystem::path dest, std::filesystem::path part, int fd, std::uint64_t total,
                         CancelFlag cancel, ProgressFn progress)
    : dest_(std::move(dest)),
      part_(std::move(part)),
      fd_(fd),
      total_(total),
      cancel_(std::move(cancel)),
      progress_(std::move(progress)) {}

PartialFile::PartialFile(PartialFile&& other) noexcept
    : dest_(std::move(other.dest_)),
      part_(std::move(other.part_)),
      fd_(std::exchange(other.fd_, -1)),
      total_(other.total_),
      done_(other.done_),
      last_(other.last_),
      cancel_(std::move(other.cancel_)),
      progress_(std::move(other.progress_)) {}

PartialFile::~PartialFile() {
  if (fd_ >= 0) ::close(fd_);
}

void PartialFile::report() const {
  if (progress_) progress_(done_, total_ != 0, total_);
}

Status PartialFile::check_cancel() {
  if (!is_cancelled(cancel_)) return {};
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  ::unlink(part_.c_str());  // nothing more can be done when this fails
  return fail(kCancelled);
}

Status PartialFile::write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return fail(errno_text(EBADF));
  if (auto written = write_all(fd_, bytes); !written) return written;
  done_ += bytes.size();
  if (done_ - last_ >= kProgressStep) {
    report();
    last_ = done_;
  }
  return {};
}

Status PartialFile::finish() {
  if (fd_ < 0) return fail(errno_text(EBADF));
  if (::close(std::exchange(fd_, -1)) != 0) return fail(errno_text(errno));
  std::error_code ec;
  std::filesystem::rename(part_, dest_, ec);
  if (ec) return fail(ec.message());
  report();
  return {};
}

Status copy_with_progress(std::FILE* source, std::uint64_t total, const std::filesystem::path& dest,
                          const CancelFlag& cancel, const ProgressFn& progress) {
  std::unique_ptr<std::FILE, FileCloser> in(source);
  auto part = PartialFile::create(dest, total, cancel, progress);
  if (!part) return fail(part.error());
  auto buffer = std::make_unique<std::uint8_t[]>(kTransferChunk);
  for (;;) {
    if (auto st = part->check_cancel(); !st) return st;
    errno = 0;
    std::size_t n = std::fread(buffer.get(), 1, kTransferChunk, in.get());
    if (n == 0) {
      if (std::ferror(in.get())) return fail(errno_text(errno != 0 ? errno : EIO));
      break;
    }
    if (auto st = part->write(std::span(buffer.get(), n)); !st) return st;
  }
  return part->finish();
}

}  // namespace gf
