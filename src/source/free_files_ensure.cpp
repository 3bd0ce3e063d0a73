// Making sure that a free-files archive is complete in the cache.
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "common/file_write.h"
#include "common/folder_lock.h"
#include "common/regular_file.h"
#include "common/text.h"
#include "source/free_files_download.h"
#include "source/free_files_source.h"
#include "source/zip_extract.h"

namespace gf {
namespace {

namespace fs = std::filesystem;

// A manifest lists a handful of archives with a couple of hundred bytes for each of their
// parts: kilobytes. A mebibyte holds thousands of parts, and is still small enough for the
// manifest's reader, which keeps a node for every value (some 50 bytes for each byte of a
// text made of nothing but tiny values), to stay near 50 MB. A server that sends more, or
// sends without end, is refused here instead of being collected until memory runs out.
constexpr std::uint64_t kManifestLimit = 1048576;

// A cancel ends the request even while the server sends nothing; its text is then "cancelled".
Result<std::vector<FreeArchive>> load_manifest(const FreeFilesSource& source, const CancelFlag& cancel) {
  std::string body;
  const std::string too_large =
      "manifest larger than " + std::to_string(kManifestLimit) + " bytes for " + source.manifest_url();
  const HttpClient::AnswerHandler on_answer = [&](const HttpAnswer& answer) -> Status {
    if (!is_success_status(answer.status)) {
      return fail("manifest HTTP " + std::to_string(answer.status) + " for " + source.manifest_url());
    }
    // A length that says so is refused before any of the body is read.
    if (parse_content_length(answer.headers).value_or(0) > kManifestLimit) return fail(too_large);
    return {};
  };
  const HttpClient::BodyHandler on_body = [&](std::span<const std::uint8_t> bytes) -> Status {
    if (body.size() + bytes.size() > kManifestLimit) return fail(too_large);
    body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return {};
  };
  if (auto outcome = source.client().get(source.manifest_url(), on_answer, on_body, cancel); !outcome) {
    auto& failure = outcome.error();
    if (failure.stage == HttpFailure::Stage::Request) return fail("manifest download failed: " + failure.text);
    return fail(std::move(failure.text));
  }
  auto manifest = parse_free_manifest(body);
  if (!manifest) return fail("invalid free-files manifest: " + manifest.error());
  if (manifest->archives.empty()) return fail("free-files manifest lists no archives");
  return std::move(manifest->archives);
}

const FreeArchive* select_archive(const std::vector<FreeArchive>& archives, std::string_view wanted) {
  for (const auto& archive : archives) {
    // These names would be the cache folder itself or its parent.
    if (archive.name.empty() || archive.name == "." || archive.name == "..") continue;
    if (equals_ignoring_ascii_case(archive.name, wanted)) return &archive;
  }
  return nullptr;
}

// A marker that cannot be read (none, or a FIFO or a device planted at its name, which is
// refused without waiting) does not say that the archive is complete.
bool marker_matches(const fs::path& marker, std::string_view sha256) {
  auto bytes = read_regular_file(marker);
  if (!bytes) return false;
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  return trim_ascii_space(text) == sha256;
}

// The marker is always a plain file: a node at its name that is no regular file, or a link to
// one, is removed first, since a FIFO there would hold the write and a device would take it.
Status write_marker(const fs::path& marker, std::string_view sha256) {
  if (!refuse_non_regular(marker)) {
    std::error_code ec;
    fs::remove(marker, ec);
    if (ec) return fail(ec.message());
  }
  return write_file_atomic(marker, sha256);
}

// Extracts the verified download into .N.x, then puts it in place as N.
Status install_archive(const fs::path& zip_path, const fs::path& extract_dir, const fs::path& final_dir) {
  std::error_code ec;
  fs::remove_all(extract_dir, ec);  // a leftover that cannot be removed shows up below
  fs::create_directories(extract_dir, ec);
  if (ec) return fail(ec.message());
  if (auto extracted = extract_zip(zip_path, extract_dir); !extracted) return extracted;
  fs::remove(zip_path, ec);
  fs::remove_all(final_dir, ec);
  fs::rename(extract_dir, final_dir, ec);
  if (ec) return fail(ec.message());
  return {};
}

}  // namespace

Status ensure_archive(const FreeFilesSource& source, std::string_view name, const CancelFlag& cancel,
                      const ProgressFn& progress) {
  const std::string_view wanted = name.substr(0, name.find('/'));

  auto archives = source.loaded_archives();
  if (!archives) {
    auto loaded = load_manifest(source, cancel);
    if (!loaded) return fail(std::move(loaded).error());
    source.store_archives(*loaded);
    archives = std::move(*loaded);
  }

  const FreeArchive* archive = select_archive(*archives, wanted);
  if (archive == nullptr) return fail("no free-files archive for '" + std::string(wanted) + "'");
  const std::string& n = archive->name;
  const fs::path& cache = source.cache_dir();
  const fs::path marker = complete_marker_path(cache, n);
  if (marker_matches(marker, archive->sha256)) return {};

  std::error_code ec;
  fs::create_directories(cache, ec);
  if (ec) return fail(ec.message());
  // Held while the archive is downloaded, extracted and marked: two programs filling one cache
  // would write into the same .N.zip and .N.x.
  auto lock = lock_folder(cache);
  if (!lock) return fail("lock free-files cache " + path_display(cache) + ": " + lock.error());
  if (!*lock) return fail("another install is filling the free-files cache " + path_display(cache));
  if (marker_matches(marker, archive->sha256)) return {};  // completed by the lock's last holder
  const fs::path zip_path = safe_join(cache, "." + n + ".zip");
  if (auto downloaded = download_free_archive(source.client(), *archive, zip_path, cancel, progress); !downloaded) {
    return downloaded;
  }
  if (auto installed = install_archive(zip_path, safe_join(cache, "." + n + ".x"), safe_join(cache, n));
      !installed) {
    return installed;
  }
  // Written last: only an archive whose every step succeeded counts as complete.
  return write_marker(marker, archive->sha256);
}

}  // namespace gf
