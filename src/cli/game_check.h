#pragma once
// The first two checks of both commands: "--game" is given and names a game folder.
#include <optional>
#include <string>

#include "cli/cli_output.h"

namespace gf {

// Nothing when the folder is valid; else the error and its exit code.
std::optional<EarlyExit> check_game_arg(const std::optional<std::string>& game);

}  // namespace gf
