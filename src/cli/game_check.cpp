/*
 * Checks the --game option before a command runs, turning a missing value or a failed folder check
 * into an early exit with its message.
 */
#include "cli/game_check.h"

#include <string_view>

#include "catalog/catalog.h"
#include "cli/usage_text.h"

namespace gf {
namespace {

std::string_view status_text(GameFolderStatus status) {
  switch (status) {
    case GameFolderStatus::NotAFolder:
      return "path is not an existing folder";
    case GameFolderStatus::MissingWowExe:
      return "WoW.exe not found in the game folder";
    case GameFolderStatus::MissingData:
      return "Data/ folder not found in the game folder";
    case GameFolderStatus::Valid:
      break;
  }
  // Reached only for Valid, which check_game_arg never passes here.
  return "valid";
}

}  // namespace

std::optional<EarlyExit> check_game_arg(const std::optional<std::string>& game) {
  // A missing option is a usage error, code 2 followed by the usage text; a bad folder below gets
  // code 1.
  if (!game) return error_exit(2, "--game is required\n\n" + std::string(kUsageText) + "\n");
  const GameFolderStatus status = check_game_folder(*game);
  if (status != GameFolderStatus::Valid) {
    return error_exit(1, "invalid game folder: " + std::string(status_text(status)) + "\n");
  }
  return std::nullopt;
}

}  // namespace gf
