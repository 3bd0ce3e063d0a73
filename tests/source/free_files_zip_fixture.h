#pragma once
// Builds real zip files for the tests with libzip: stored, deflated or other
// entries, folders, symbolic links, encrypted entries and unsafe names.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace gf::test {

struct ZipEntry {
  enum class Kind { File, Folder, Symlink };
  std::string name;
  std::string data;  // a file's contents or a link's target
  Kind kind = Kind::File;
  std::int32_t method = 8;  // ZIP_CM_DEFLATE; 0 stores
  bool encrypted = false;
};

void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries);
std::vector<std::uint8_t> make_zip(const std::vector<ZipEntry>& entries);

// Every file below `folder` as "relative/path", sorted (folders as "name/").
std::vector<std::string> tree_of(const std::filesystem::path& folder);

}  // namespace gf::test
