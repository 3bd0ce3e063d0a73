#pragma once
// Writes MPQ archives with StormLib, an implementation independent of ours, so that the
// reader can be checked against archives it did not make. Link with gf_stormlib.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gf::test {

// Block flags as StormLib (and the format) spell them.
inline constexpr std::uint32_t kStormCompress = 0x00000200;
inline constexpr std::uint32_t kStormEncrypted = 0x00010000;
inline constexpr std::uint32_t kStormFixKey = 0x00020000;
inline constexpr std::uint32_t kStormSingleUnit = 0x01000000;
inline constexpr std::uint32_t kStormSectorCrc = 0x04000000;

struct StormFile {
  std::string name;  // in-archive name, '\'-separated
  std::vector<std::uint8_t> data;
  std::uint32_t flags = kStormCompress;
  std::uint16_t locale = 0;
};

struct StormArchiveOptions {
  std::uint32_t sector_size = 4096;
  std::uint32_t max_files = 64;
  // StormLib's own "(listfile)" naming every file, unless `listfile_text` is given.
  bool listfile = true;
  // A hand-written "(listfile)", for layouts StormLib would not write, stored with
  // `listfile_flags`.
  std::optional<std::string> listfile_text;
  std::uint32_t listfile_flags = kStormCompress;
  // Format version 1 header (the Burning Crusade layout) instead of version 0.
  bool version1_header = false;
};

// Throws std::runtime_error naming the failing StormLib call.
void write_storm_archive(const std::filesystem::path& path, const std::vector<StormFile>& files,
                         const StormArchiveOptions& options = {});

// The block-table index that StormLib gave the named file. Throws when it cannot tell.
std::uint32_t storm_block_index(const std::filesystem::path& archive, const std::string& name);

std::vector<std::uint8_t> bytes_of(std::string_view text);

}  // namespace gf::test
