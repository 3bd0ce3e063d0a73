// The streamed archive written into a file: each call of the sink is one positioned,
// gathered write, so the stored sectors go to the file without being copied together.
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <system_error>
#include <vector>

#include "mpq/mpq_writer.h"

namespace gf {
namespace {

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

class FdSink final : public MpqArchiveSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}

  Status write(std::uint64_t offset, std::span<const std::span<const std::uint8_t>> pieces) override {
    std::vector<iovec> io;
    io.reserve(pieces.size());
    for (const auto piece : pieces) {
      if (!piece.empty()) io.push_back(iovec{const_cast<std::uint8_t*>(piece.data()), piece.size()});
    }
    std::size_t first = 0;
    while (first < io.size()) {
      const int count = static_cast<int>(std::min<std::size_t>(io.size() - first, IOV_MAX));
      const ssize_t n = ::pwritev(fd_, io.data() + first, count, static_cast<off_t>(offset));
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(errno_text(errno));
      }
      offset += static_cast<std::uint64_t>(n);
      // Steps over what was written, which may end inside a piece.
      auto left = static_cast<std::size_t>(n);
      while (first < io.size() && left >= io[first].iov_len) left -= io[first++].iov_len;
      if (first < io.size()) {
        io[first].iov_base = static_cast<std::uint8_t*>(io[first].iov_base) + left;
        io[first].iov_len -= left;
      }
    }
    return {};
  }

 private:
  int fd_;
};

}  // namespace

Result<std::uint64_t> mpq_build_to_fd(const MpqCryptTable& table, const RecipeMeta& meta,
                                      std::span<const RecipeRow> rows, const MpqBlockSupplier& supplier,
                                      const MpqBuildProgress& progress, int fd, const MpqBuildOptions& options) {
  FdSink sink(fd);
  return mpq_build_streamed(table, meta, rows, supplier, progress, sink, options);
}

Result<std::uint64_t> mpq_build_to_file(const MpqCryptTable& table, const RecipeMeta& meta,
                                        std::span<const RecipeRow> rows, const MpqBlockSupplier& supplier,
                                        const MpqBuildProgress& progress, const std::filesystem::path& path,
                                        const MpqBuildOptions& options) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(errno_text(errno));
  auto built = mpq_build_to_fd(table, meta, rows, supplier, progress, fd, options);
  if (built && ::fsync(fd) != 0) built = fail(errno_text(errno));
  if (::close(fd) != 0 && built) built = fail(errno_text(errno));
  return built;
}

}  // namespace gf
