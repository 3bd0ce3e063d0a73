#include "source/transfer.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

#include "common/errno_text.h"
#include "common/file_write.h"
#include "common/text.h"

namespace gf {
namespace {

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

Result<TransferFile> TransferFile::create(const std::filesystem::path& path, std::uint64_t total, CancelFlag cancel,
                                          ProgressFn progress) {
  auto fd = create_fresh_file(path);
  // Named, since whatever stands at the path and cannot be removed (a folder, say) fails
  // every later transfer too until the user clears it away.
  if (!fd) return fail("could not create " + path_display(path) + ": " + fd.error());
  return TransferFile(path, std::move(*fd), total, std::move(cancel), std::move(progress));
}

TransferFile::TransferFile(std::filesystem::path path, UniqueFd fd, std::uint64_t total, CancelFlag cancel,
                           ProgressFn progress)
    : path_(std::move(path)),
      fd_(std::move(fd)),
      total_(total),
      cancel_(std::move(cancel)),
      progress_(std::move(progress)) {}

void TransferFile::report() const {
  if (progress_) progress_(done_, total_ != 0, total_);
}

Status TransferFile::check_cancel() {
  if (!is_cancelled(cancel_)) return {};
  discard();
  return fail(kCancelled);
}

void TransferFile::discard() {
  fd_.reset();
  ::unlink(path_.c_str());  // nothing more can be done when this fails
}

Status TransferFile::write(std::span<const std::uint8_t> bytes) {
  if (!fd_) return fail(errno_text(EBADF));
  if (auto written = write_all(fd_.get(), bytes); !written) return written;
  done_ += bytes.size();
  if (done_ - last_ >= kProgressStep) {
    report();
    last_ = done_;
  }
  return {};
}

Status TransferFile::close() { return fd_.close(); }

Result<PartialFile> PartialFile::create(const std::filesystem::path& dest, std::uint64_t total, CancelFlag cancel,
                                        ProgressFn progress) {
  const auto parent = dest.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return fail(ec.message());
  }
  // Made anew: a partial file left by an earlier run goes, and so does a link planted in
  // its place, which would otherwise lead the bytes out of the folder and then be renamed
  // into place as the destination.
  auto file = TransferFile::create(partial_path(dest), total, std::move(cancel), std::move(progress));
  if (!file) return fail(std::move(file).error());
  return PartialFile(std::move(*file), dest);
}

Status PartialFile::finish() {
  if (auto closed = close(); !closed) return closed;
  std::error_code ec;
  std::filesystem::rename(path(), dest_, ec);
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
