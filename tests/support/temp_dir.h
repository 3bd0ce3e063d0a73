#pragma once
// A temporary folder that removes itself with everything in it.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>
#include <cstdint>

namespace gf::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view rel) const { return path_ / std::filesystem::path(rel); }

 private:
  std::filesystem::path path_;
};

// Writes a file, creating its parent folders.
void write_file(const std::filesystem::path& path, std::string_view contents);
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& contents);
std::string read_text(const std::filesystem::path& path);
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);

// Where the repository and the build tree are.
std::filesystem::path source_dir();
std::filesystem::path binary_dir();

}  // namespace gf::test
