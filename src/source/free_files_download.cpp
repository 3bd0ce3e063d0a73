/*
 * Downloads the parts of one free-files archive in order into one TransferFile, hashing each part
 * alone and all parts together as bytes arrive. download_part checks one part's answer status,
 * byte count and digest. download_free_archive sums the sizes for progress, closes the file and
 * checks the whole digest. The first failing part stops the loop.
 */
#include "source/free_files_download.h"

#include <algorithm>
#include <string>
#include <utility>

#include "source/sha256.h"
#include "source/transfer.h"

namespace gf {
namespace {

// Closes and deletes the joined file, whose contents must not be used, and fails with `text`.
Status refuse(TransferFile& file, std::string text) {
  file.discard();
  return fail(std::move(text));
}

Status download_part(const HttpClient& client, const FreePart& part, TransferFile& file, Sha256& whole,
                     const CancelFlag& cancel) {
  // Checked before the request, so a cancel between parts stops before the next part is requested.
  if (auto st = file.check_cancel(); !st) return st;
  Sha256 part_digest;
  std::uint64_t received = 0;
  const HttpClient::AnswerHandler on_answer = [&](const HttpAnswer& answer) -> Status {
    if (!is_success_status(answer.status)) {
      return refuse(file, "HTTP " + std::to_string(answer.status) + " for " + part.url);
    }
    return file.check_cancel();
  };
  const HttpClient::BodyHandler on_body = [&](std::span<const std::uint8_t> bytes) -> Status {
    part_digest.update(bytes);
    whole.update(bytes);
    received += bytes.size();
    if (auto written = file.write(bytes); !written) return written;
    return file.check_cancel();
  };
  if (auto outcome = client.get(part.url, on_answer, on_body, cancel); !outcome) {
    auto& failure = outcome.error();
    // Only the Cancelled stage calls refuse here; the other stages return their text without
    // discarding the file.
    if (failure.stage == HttpFailure::Stage::Cancelled) return refuse(file, kCancelled);
    if (failure.stage == HttpFailure::Stage::Request) {
      return fail("download " + part.url + " failed: " + failure.text);
    }
    return fail(std::move(failure.text));
  }
  // Counted in the body callback, so a part that ends early or runs long is refused even when the
  // transfer itself reported success.
  if (received != part.size) {
    return refuse(file, "free-files part " + part.url + " size mismatch (" + std::to_string(received) + " != " +
                            std::to_string(part.size) + ")");
  }
  if (part_digest.finish_hex() != part.sha256) {
    return refuse(file, "free-files part " + part.url + " failed sha256 verification");
  }
  return {};
}

}  // namespace

Status download_free_archive(const HttpClient& client, const FreeArchive& archive,
                             const std::filesystem::path& zip_path, const CancelFlag& cancel,
                             const ProgressFn& progress) {
  std::uint64_t total = 0;
  for (const auto& part : archive.parts) total += part.size;
  // Progress runs across every part, against the sum of their sizes.
  auto file = TransferFile::create(zip_path, total, cancel, progress);
  if (!file) return fail(std::move(file).error());
  Sha256 whole;
  for (const auto& part : archive.parts) {
    if (auto st = download_part(client, part, *file, whole, cancel); !st) return st;
  }
  // The file is closed before the whole digest is compared; a mismatch then still deletes it
  // through refuse.
  if (auto closed = file->close(); !closed) return closed;
  // The last report says the total is known even when the parts' sizes added up to 0.
  if (progress) progress(file->done(), true, std::max(total, file->done()));
  if (whole.finish_hex() != archive.sha256) {
    return refuse(*file, "free-files archive " + archive.name + " failed sha256 verification");
  }
  return {};
}

}  // namespace gf
