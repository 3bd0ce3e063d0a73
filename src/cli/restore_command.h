#pragma once
// The "restore" command: puts the game folder back to its original state headless.
#include <string>
#include <vector>

namespace gf {

// `args` are the arguments after the command word; returns the exit code.
int cli_restore(const std::vector<std::string>& args);

}  // namespace gf
