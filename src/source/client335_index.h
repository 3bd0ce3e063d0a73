#pragma once
// Reads game files of a World of Warcraft 3.3.5a client by their in-archive paths, using
// the "(listfile)" of every MPQ archive at the top of the client's data folder.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/result.h"
#include "mpq/mpq_reader.h"

namespace gf {

// '/' becomes '\', then the whole text is upper-cased by the full Unicode rules ("ß" -> "SS").
std::string mpq_key(std::string_view path);

class Client335Index {
 public:
  // `path` is the client folder (its "Data" sub-folder is used when present) or the data folder.
  static Result<Client335Index> build(std::string_view path);

  // The file from the first archive listing it that yields it. Reads through one index must
  // not run on two threads at once: duplicates of a cached archive share its file position.
  std::optional<std::vector<std::uint8_t>> read(std::string_view path) const;

  // Normalised path -> names of the archives whose listfile names it, in indexing order.
  const std::unordered_map<std::string, std::vector<std::string>>& by_path() const { return by_path_; }
  // Archive name (ASCII lower-cased file name) -> the archive's path.
  const std::unordered_map<std::string, std::filesystem::path>& archives() const { return archives_; }
  std::size_t cached_archive_count() const;

  Client335Index(Client335Index&& other) noexcept;
  Client335Index& operator=(Client335Index&& other) noexcept;
  Client335Index(const Client335Index&) = delete;
  Client335Index& operator=(const Client335Index&) = delete;
  ~Client335Index() = default;

 private:
  Client335Index() = default;
  std::optional<MpqArchive> archive_for_read(const std::string& name) const;

  std::unordered_map<std::string, std::vector<std::string>> by_path_;
  std::unordered_map<std::string, std::filesystem::path> archives_;
  mutable std::mutex cache_mutex_;
  mutable std::unordered_map<std::string, MpqArchive> cache_;  // guarded by cache_mutex_
};

}  // namespace gf
