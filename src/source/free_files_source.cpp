/*
 * Answers FileSource queries from a local cache of extracted archives. Every query except describe
 * and locate first runs ensure_archive through make_sure, so a query can load the manifest and
 * download an archive before the cache is read. The archive list is shared between threads under
 * archives_mutex_: loaded_archives copies it out and store_archives replaces it.
 * complete_marker_path names the marker that ensure_archive checks.
 */
#include "source/free_files_source.h"

#include "common/regular_file.h"
#include "common/text.h"

namespace gf {
Result<std::shared_ptr<FreeFilesSource>> FreeFilesSource::create(std::string manifest_url,
                                                                 std::filesystem::path cache_dir) {
  // Builds a client with the default timeouts, then passes it on to the other create.
  auto client = with_user_agent();
  if (!client) return fail(std::move(client).error());
  return create(std::move(manifest_url), std::move(cache_dir), std::move(*client));
}

Result<std::shared_ptr<FreeFilesSource>> FreeFilesSource::create(std::string manifest_url,
                                                                 std::filesystem::path cache_dir, HttpClient client) {
  if (is_unicode_blank(manifest_url)) return fail("free-files manifest URL must not be empty");
  return std::make_shared<FreeFilesSource>(std::move(manifest_url), std::move(cache_dir), std::move(client));
}

FreeFilesSource::FreeFilesSource(std::string manifest_url, std::filesystem::path cache_dir, HttpClient client)
    : manifest_url_(std::move(manifest_url)), cache_(std::move(cache_dir)), client_(std::move(client)) {}

std::optional<std::vector<FreeArchive>> FreeFilesSource::loaded_archives() const {
  std::lock_guard lock(archives_mutex_);
  // Returning a copy lets the caller use the list after the lock is released.
  return archives_;
}

void FreeFilesSource::store_archives(std::vector<FreeArchive> archives) const {
  std::lock_guard lock(archives_mutex_);
  archives_ = std::move(archives);
}

Status FreeFilesSource::make_sure(std::string_view name) const {
  // A download started here can be neither cancelled nor followed.
  return ensure_archive(*this, name, never_cancelled(), ProgressFn{});
}

std::string FreeFilesSource::describe() const { return manifest_url_; }

std::string FreeFilesSource::locate(std::string_view name) const { return cache_.locate(name); }

std::optional<std::uint64_t> FreeFilesSource::size(std::string_view name) const {
  // A failed make_sure becomes an absent size, and its reason is dropped.
  if (!make_sure(name)) return std::nullopt;
  return cache_.size(name);
}

// The cache is looked at only when make_sure succeeded.
bool FreeFilesSource::exists(std::string_view name) const { return make_sure(name) && cache_.exists(name); }

std::vector<std::string> FreeFilesSource::list(std::string_view prefix) const {
  // A failure yields an empty list, which is the same result as no matching names.
  if (!make_sure(prefix)) return {};
  return cache_.list(prefix);
}

Result<bool> FreeFilesSource::fetch(std::string_view name, const std::filesystem::path& dest,
                                    const CancelFlag& cancel, const ProgressFn& progress) const {
  if (auto ready = make_sure(name); !ready) return fail(std::move(ready).error());
  // The name must resolve to a regular file inside the cache folder, following links, before it is
  // copied to dest.
  if (!is_regular_file_followed(safe_join(cache_dir(), name))) {
    return fail("free-files source file missing: " + std::string(name));
  }
  return cache_.fetch(name, dest, cancel, progress);
}

Result<std::vector<std::uint8_t>> FreeFilesSource::read(std::string_view name) const {
  if (auto ready = make_sure(name); !ready) return fail(std::move(ready).error());
  auto bytes = read_regular_file(safe_join(cache_dir(), name));
  // The cache's error text is prefixed with the name, so the caller can tell which file failed.
  if (!bytes) return fail("free-files " + std::string(name) + ": " + bytes.error());
  return bytes;
}

Status FreeFilesSource::ensure(std::string_view name, const CancelFlag& cancel, const ProgressFn& progress) const {
  // Unlike the other queries, this passes on the caller's cancel flag and progress handler.
  return ensure_archive(*this, name, cancel, progress);
}

std::filesystem::path complete_marker_path(const std::filesystem::path& cache_dir, std::string_view archive_name) {
  // For an archive named base the marker file is ".base.complete" inside the cache folder.
  std::string marker = ".";
  marker.append(archive_name).append(".complete");
  return safe_join(cache_dir, marker);
}

}  // namespace gf
