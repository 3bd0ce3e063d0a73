#pragma once
// The one interface of every file provider, and the folder helpers the sources share.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/progress.h"
#include "common/result.h"

namespace gf {

// Names inside a source are relative, '/'-separated text paths.
class FileSource {
 public:
  virtual ~FileSource() = default;
  virtual std::string describe() const = 0;
  virtual std::string locate(std::string_view name) const = 0;
  virtual std::optional<std::uint64_t> size(std::string_view name) const = 0;
  virtual bool exists(std::string_view name) const = 0;
  virtual std::vector<std::string> list(std::string_view prefix) const = 0;
  // True when the destination already had the source's size and was left alone.
  virtual Result<bool> fetch(std::string_view name, const std::filesystem::path& dest, const CancelFlag& cancel,
                             const ProgressFn& progress) const = 0;
  virtual Result<std::vector<std::uint8_t>> read(std::string_view name) const = 0;
  virtual Status ensure(std::string_view name, const CancelFlag& cancel, const ProgressFn& progress) const = 0;
};

using FileSourcePtr = std::shared_ptr<FileSource>;

// Maps a source name onto a path below `folder`; never leaves it.
std::filesystem::path safe_join(const std::filesystem::path& folder, std::string_view name);

// Appends every regular file below `folder` as "{prefix}/{relative path}".
void list_recursive(const std::filesystem::path& folder, std::string_view prefix, std::vector<std::string>& out);

}  // namespace gf
