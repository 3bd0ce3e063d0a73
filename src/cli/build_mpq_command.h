#pragma once
// The "build-mpq" command: rebuilds one archive from a recipe and compares it
// with the original.
#include <string>
#include <vector>

namespace gf {

// `args` are the arguments after the command word; returns the exit code.
int cli_build_mpq(const std::vector<std::string>& args);

}  // namespace gf
