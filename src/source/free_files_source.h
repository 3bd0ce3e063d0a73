#pragma once
// The free-files tree: zip archives listed in a JSON manifest, downloaded in
// parts, verified with SHA-256 and extracted into a cache folder, where a
// marker file holding the archive's digest says that it is complete.
//
// For an archive named N the cache folder holds N/ (the extracted files),
// .N.complete (the marker), and, only while N is being made, .N.zip (the
// joined download) and .N.x (the extraction folder).
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "source/file_source.h"
#include "source/free_files_manifest.h"
#include "source/http_client.h"
#include "source/local_source.h"

namespace gf {

class FreeFilesSource final : public FileSource {
 public:
  // Makes the source with a client of its own (its failure gives the client's
  // text); a URL that is empty once trimmed is refused.
  static Result<std::shared_ptr<FreeFilesSource>> create(std::string manifest_url, std::filesystem::path cache_dir);
  static Result<std::shared_ptr<FreeFilesSource>> create(std::string manifest_url, std::filesystem::path cache_dir,
                                                         HttpClient client);

  FreeFilesSource(std::string manifest_url, std::filesystem::path cache_dir, HttpClient client);

  std::string describe() const override;
  std::string locate(std::string_view name) const override;
  std::optional<std::uint64_t> size(std::string_view name) const override;
  bool exists(std::string_view name) const override;
  std::vector<std::string> list(std::string_view prefix) const override;
  Result<bool> fetch(std::string_view name, const std::filesystem::path& dest, const CancelFlag& cancel,
                     const ProgressFn& progress) const override;
  Result<std::vector<std::uint8_t>> read(std::string_view name) const override;
  Status ensure(std::string_view name, const CancelFlag& cancel, const ProgressFn& progress) const override;

  const std::string& manifest_url() const { return manifest_url_; }
  const std::filesystem::path& cache_dir() const { return cache_.root(); }
  const HttpClient& client() const { return client_; }

  // The manifest's archive list, copied out under the lock; absent until loaded.
  std::optional<std::vector<FreeArchive>> loaded_archives() const;
  // Stores a loaded list, replacing one that another thread may have stored.
  void store_archives(std::vector<FreeArchive> archives) const;

 private:
  // Makes sure of the name's archive without cancellation or progress.
  Status make_sure(std::string_view name) const;

  std::string manifest_url_;
  LocalSource cache_;
  HttpClient client_;
  mutable std::mutex archives_mutex_;
  mutable std::optional<std::vector<FreeArchive>> archives_;
};

// Makes the archive that `name` lies in complete in the cache: loads the
// manifest once, then downloads, verifies and extracts the archive unless its
// marker already holds the manifest's digest.
Status ensure_archive(const FreeFilesSource& source, std::string_view name, const CancelFlag& cancel,
                      const ProgressFn& progress);

// ".{archive}.complete" in the cache folder.
std::filesystem::path complete_marker_path(const std::filesystem::path& cache_dir, std::string_view archive_name);

}  // namespace gf
