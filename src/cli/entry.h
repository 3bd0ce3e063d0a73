#pragma once
// What the program entry decides before anything runs.
#include <string>
#include <vector>

namespace gf {

// True when some argument is exactly "-h", "help" or "--help".
bool asks_for_usage(const std::vector<std::string>& args);

// The process arguments after the program name, as UTF-8 text (invalid
// sequences replaced by U+FFFD).
std::vector<std::string> program_args(int argc, char** argv);

}  // namespace gf
