#pragma once
// The "apply" command: installs the chosen files and patches WoW.exe headless.
#include <string>
#include <vector>

namespace gf {

// `args` are the arguments after the command word; returns the exit code.
int cli_apply(const std::vector<std::string>& args);

}  // namespace gf
