/*
 * Passes every archive write on to an inner sink after comparing it with the same byte range of an
 * original MPQ open as a file descriptor. A difference, or a write reaching past the original's
 * end, sets differs_ and stops further comparing; identical then also requires the finished
 * archive to be exactly as long as the original.
 */
#include "mpq/mpq_compare_sink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/errno_text.h"

namespace gf {
namespace {

constexpr std::size_t kChunk = 1 << 20;

std::string read_error(int err) { return "could not read original MPQ: " + errno_text(err); }

}  // namespace

MpqComparingSink::MpqComparingSink(MpqArchiveSink& inner, int original_fd) : inner_(inner), original_fd_(original_fd) {
  struct stat st {};
  if (::fstat(original_fd_, &st) == 0) original_size_ = static_cast<std::uint64_t>(st.st_size);
}

Status MpqComparingSink::compare(std::uint64_t offset, std::span<const std::uint8_t> piece) {
  // Bytes past the original's end cannot match; subtracting instead of adding keeps offset + size
  // from overflowing.
  if (offset > original_size_ || piece.size() > original_size_ - offset) {
    differs_ = true;
    return {};
  }
  while (!piece.empty() && !differs_) {
    // Reading at most 1 MiB at a time keeps the buffer bounded for large pieces.
    const std::size_t want = std::min(piece.size(), kChunk);
    buffer_.resize(want);
    std::size_t got = 0;
    while (got < want) {
      const ssize_t n = ::pread(original_fd_, buffer_.data() + got, want - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      // A read failure aborts the write before anything reaches the inner sink.
      if (n < 0) return fail(read_error(errno));
      if (n == 0) return fail(read_error(EIO));  // shorter than it was a moment ago
      got += static_cast<std::size_t>(n);
    }
    differs_ = std::memcmp(buffer_.data(), piece.data(), want) != 0;
    offset += want;
    piece = piece.subspan(want);
  }
  return {};
}

Status MpqComparingSink::write(std::uint64_t offset, std::span<const std::span<const std::uint8_t>> pieces) {
  std::uint64_t at = offset;
  for (const auto piece : pieces) {
    // Once a difference is found there is nothing more to learn from the original.
    if (!differs_) {
      if (auto compared = compare(at, piece); !compared) return compared;
    }
    at += piece.size();
  }
  return inner_.write(offset, pieces);
}

bool MpqComparingSink::identical(std::uint64_t archive_size) const {
  return !differs_ && archive_size == original_size_;
}

}  // namespace gf
