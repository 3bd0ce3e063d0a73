#pragma once
// "build-mpq" with its two output streams given, so that it can run in-process.
#include <string>
#include <vector>

#include "cli/cli_output.h"

namespace gf {

int run_build_mpq(const std::vector<std::string>& args, const CliOutput& output);

}  // namespace gf
