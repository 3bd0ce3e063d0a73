#include "source/free_files_download.h"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include "common/file_write.h"
#include "common/unique_fd.h"
#include "source/sha256.h"
#include "source/transfer.h"

namespace gf {
namespace {

// The joined download file: written in order, closed at the end, or
// closed and deleted when what it holds must not be used.
class JoinedFile {
 public:
  static Result<JoinedFile> create(const std::filesystem::path& path) {
    auto fd = create_fresh_file(path);
    if (!fd) return fail(std::move(fd).error());
    return JoinedFile(path, std::move(*fd));
  }

  Status write(std::span<const std::uint8_t> bytes) { return write_all(fd_.get(), bytes); }

  Status close() { return fd_.close(); }

  // Closes and deletes the file, then fails with `text`.
  Status discard(std::string text) {
    fd_.reset();
    ::unlink(path_.c_str());
    return fail(std::move(text));
  }

 private:
  JoinedFile(std::filesystem::path path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
  std::filesystem::path path_;
  UniqueFd fd_;
};

// Progress across every part of the archive.
class ArchiveProgress {
 public:
  ArchiveProgress(std::uint64_t total, const ProgressFn& progress) : total_(total), progress_(progress) {}
  void add(std::uint64_t count) {
    done_ += count;
    if (done_ - last_ >= kProgressStep) {
      if (progress_) progress_(done_, total_ != 0, total_);
      last_ = done_;
    }
  }
  void finish() const {
    if (progress_) progress_(done_, true, std::max(total_, done_));
  }

 private:
  std::uint64_t total_;
  const ProgressFn& progress_;
  std::uint64_t done_ = 0;
  std::uint64_t last_ = 0;
};

Status download_part(const HttpClient& client, const FreePart& part, JoinedFile& file, Sha256& whole,
                     ArchiveProgress& progress, const CancelFlag& cancel) {
  if (is_cancelled(cancel)) return file.discard(kCancelled);
  Sha256 part_digest;
  std::uint64_t received = 0;
  const HttpClient::AnswerHandler on_answer = [&](const HttpAnswer& answer) -> Status {
    if (!is_success_status(answer.status)) {
      return file.discard("HTTP " + std::to_string(answer.status) + " for " + part.url);
    }
    if (is_cancelled(cancel)) return file.discard(kCancelled);
    return {};
  };
  const HttpClient::BodyHandler on_body = [&](std::span<const std::uint8_t> bytes) -> Status {
    part_digest.update(bytes);
    whole.update(bytes);
    received += bytes.size();
    if (auto written = file.write(bytes); !written) return written;
    progress.add(bytes.size());
    if (is_cancelled(cancel)) return file.discard(kCancelled);
    return {};
  };
  if (auto outcome = client.get(part.url, on_answer, on_body, cancel); !outcome) {
    auto& failure = outcome.error();
    if (failure.stage == HttpFailure::Stage::Cancelled) return file.discard(kCancelled);
    if (failure.stage == HttpFailure::Stage::Request) {
      return fail("download " + part.url + " failed: " + failure.text);
    }
    return fail(std::move(failure.text));
  }
  if (received != part.size) {
    return file.discard("free-files part " + part.url + " size mismatch (" + std::to_string(received) +
                        " != " + std::to_string(part.size) + ")");
  }
  if (part_digest.finish_hex() != part.sha256) {
    return file.discard("free-files part " + part.url + " failed sha256 verification");
  }
  return {};
}

}  // namespace

Status download_free_archive(const HttpClient& client, const FreeArchive& archive,
                             const std::filesystem::path& zip_path, const CancelFlag& cancel,
                             const ProgressFn& progress) {
  auto file = JoinedFile::create(zip_path);
  if (!file) return fail(std::move(file).error());
  std::uint64_t total = 0;
  for (const auto& part : archive.parts) total += part.size;
  Sha256 whole;
  ArchiveProgress reports(total, progress);
  for (const auto& part : archive.parts) {
    if (auto st = download_part(client, part, *file, whole, reports, cancel); !st) return st;
  }
  if (auto closed = file->close(); !closed) return closed;
  reports.finish();
  if (whole.finish_hex() != archive.sha256) {
    ::unlink(zip_path.c_str());
    return fail("free-files archive " + archive.name + " failed sha256 verification");
  }
  return {};
}

}  // namespace gf
