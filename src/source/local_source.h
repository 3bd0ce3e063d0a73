/*
 * Serves the files under a folder on disk. Every lookup maps its name below root_ through
 * safe_join, dropping "." and ".." pieces, and fetch copies through a partial file beside the
 * destination.
 */
#pragma once
// The source over a folder on disk.
#include <filesystem>

#include "source/file_source.h"

namespace gf {

class LocalSource final : public FileSource {
 public:
  // The root is stored as given; whether it exists is checked only when a method uses it.
  explicit LocalSource(std::filesystem::path root) : root_(std::move(root)) {}
  std::string describe() const override;
  std::string locate(std::string_view name) const override;
  std::optional<std::uint64_t> size(std::string_view name) const override;
  bool exists(std::string_view name) const override;
  std::vector<std::string> list(std::string_view prefix) const override;
  Result<bool> fetch(std::string_view name, const std::filesystem::path& dest, const CancelFlag& cancel,
                     const ProgressFn& progress) const override;
  Result<std::vector<std::uint8_t>> read(std::string_view name) const override;
  Status ensure(std::string_view name, const CancelFlag& cancel, const ProgressFn& progress) const override;

  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

}  // namespace gf
