#pragma once
// The fixed catalog of modification files, the game-folder check and the
// path rules shared by every front end and job.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace gf {

struct ModFile {
  std::string_view name;
  std::string_view desc_key;
  bool in_data = false;
  bool versioned = false;
  bool required = false;
  bool always = false;
  bool operator==(const ModFile&) const = default;
};

// The eight plug-in rows that head the catalog; restore removes exactly these.
extern const std::array<ModFile, 8> kPluginFiles;

std::vector<ModFile> mod_file_catalog();

enum class GameFolderStatus { NotAFolder, MissingWowExe, MissingData, Valid };

GameFolderStatus check_game_folder(const std::filesystem::path& folder);

// The file's name inside a source ('/'-separated).
std::string source_rel_path(const ModFile& file, std::string_view version);
// Where the file is installed in the game folder.
std::filesystem::path dest_path(const std::filesystem::path& game_path, const ModFile& file);

std::string format_size(std::uint64_t bytes);

}  // namespace gf
