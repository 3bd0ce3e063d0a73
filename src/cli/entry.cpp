#include "cli/commands.h"

#include <algorithm>

#include "common/text.h"

namespace gf {

bool asks_for_usage(const std::vector<std::string>& args) {
  return std::ranges::any_of(args, [](const std::string& arg) { return arg == "-h" || arg == "help" || arg == "--help"; });
}

std::vector<std::string> program_args(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(lossy_utf8(argv[i]));
  return args;
}

}  // namespace gf
