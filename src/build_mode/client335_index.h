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

// One listfile line of one archive: which archive lists the path, and how that archive spells
// it. The spelling matters: the MPQ name hash folds only ASCII letters, so a name with
// "é" or "ß" must be looked up as listed, not by its upper-cased key.
struct Client335Listing {
  std::string archive;      // archive name (ASCII lower-cased file name)
  std::string listed_name;  // the trimmed listfile line, '/' written as '\'
  bool operator==(const Client335Listing&) const = default;
};

// The largest "(listfile)" an archive of a client may have. Those of a real 3.3.5a client are
// a few MB each (a line per file, some 100,000 files in the largest archive); several times
// that leaves room for any client, while one that claims more, as a few KB of compressed
// repeats can, is refused before it is inflated: its archive is taken as damaged.
inline constexpr std::uint64_t kClient335ListfileLimit = 32u << 20;

class Client335Index {
 public:
  // `path` is the client folder (its "Data" sub-folder is used when present) or the data folder.
  // An archive whose listfile is larger than any real client's is damaged, and left out.
  static Result<Client335Index> build(std::string_view path);

  // The file from the first archive listing it that yields it, the archives taken in byte
  // order of their file names. Each archive is opened once, by the first read that needs it,
  // and then serves every read; reads may run on several threads at once.
  std::optional<std::vector<std::uint8_t>> read(std::string_view path) const;

  // As read(path), but the archive that a recipe names ("wotlk:common-2:...", a mapping
  // row's archive) is tried first: the one whose file name without its extension equals
  // `archive_stem` ignoring ASCII case. When it does not yield the file, the others follow
  // in the order of read(path). An archive whose copy declares more than `largest` bytes
  // does not yield it (see mpq_read_file).
  std::optional<std::vector<std::uint8_t>> read(std::string_view path, std::string_view archive_stem,
                                                std::uint64_t largest = kMpqAnySize) const;

  // Normalised path -> the archives whose listfile names it, in indexing order (byte order
  // of the archives' file names); a spelling that one listfile repeats is there once.
  const std::unordered_map<std::string, std::vector<Client335Listing>>& by_path() const { return by_path_; }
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
  // Records the paths of the archive's listfile; false when the archive is damaged.
  bool add_listfile(const MpqArchive& archive, const std::string& archive_name);
  // The cached archive, opened by the first read that asks for it; null when it cannot be.
  const MpqArchive* archive_for_read(const std::string& name) const;
  std::optional<std::vector<std::uint8_t>> read_listed(const Client335Listing& listing, std::uint64_t largest) const;

  std::unordered_map<std::string, std::vector<Client335Listing>> by_path_;
  std::unordered_map<std::string, std::filesystem::path> archives_;
  mutable std::mutex cache_mutex_;
  // Guarded by cache_mutex_. Entries are never removed, and a map's elements stay where they
  // are while others are added, so a read goes on with its archive outside the lock.
  mutable std::unordered_map<std::string, MpqArchive> cache_;
};

}  // namespace gf
