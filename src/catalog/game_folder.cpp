#include <system_error>

#include "catalog/catalog.h"
#include "common/text.h"

namespace gf {
namespace {

bool is_wow_exe_name(const std::filesystem::path& name) {
  // Names that are not UTF-8 get replacement characters and so never match.
  std::string text = lossy_utf8(name.native());
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text == "wow.exe";
}

// Whether the folder has an entry named wow.exe in any letter case; false
// when it cannot be listed.
bool has_wow_exe(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return false;
  // A failing step ends the listing, which leaves what is not yet seen unmatched.
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return false;
    if (is_wow_exe_name(it->path().filename())) return true;
  }
  return false;
}

}  // namespace

GameFolderStatus check_game_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return GameFolderStatus::NotAFolder;
  if (!has_wow_exe(folder)) return GameFolderStatus::MissingWowExe;
  // Exact case: on a case-sensitive file system "data" is not the game's folder.
  return std::filesystem::is_directory(folder / "Data", ec) ? GameFolderStatus::Valid : GameFolderStatus::MissingData;
}

}  // namespace gf
