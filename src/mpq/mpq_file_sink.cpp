/*
 * Writes a streamed archive into a caller's descriptor, each sink call becoming positioned
 * gathered writes; a mode chooses between failing the build and discarding everything after the
 * first failed write.
 */
#include "mpq/mpq_file_sink.h"

#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "common/errno_text.h"

namespace gf {

Status MpqFileSink::write(std::uint64_t offset, std::span<const std::span<const std::uint8_t>> pieces) {
  const bool take_the_rest = after_ == AfterFailure::TakeTheRest;
  // After a failure in TakeTheRest mode, later pieces are dropped unwritten and reported as
  // success.
  if (failure_ && take_the_rest) return {};
  auto written = write_gathered(offset, pieces);
  if (written) return {};
  // Only the first failure is kept; later ones leave failure_ unchanged.
  if (!failure_) failure_ = written.error();
  if (take_the_rest) return {};
  return written;
}

Status MpqFileSink::write_gathered(std::uint64_t offset, std::span<const std::span<const std::uint8_t>> buffers) const {
  std::vector<iovec> io;
  io.reserve(buffers.size());
  for (const auto buffer : buffers) {
    // Empty pieces are dropped so that they take no iovec slots.
    if (!buffer.empty()) io.push_back(iovec{const_cast<std::uint8_t*>(buffer.data()), buffer.size()});
  }
  std::size_t first = 0;
  while (first < io.size()) {
    // pwritev takes at most IOV_MAX buffers per call, so long lists go out in batches, and a short
    // write resumes at the first byte not yet written.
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

}  // namespace gf
