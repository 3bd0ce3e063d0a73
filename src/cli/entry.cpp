/*
 * Decides from the process arguments which command, if any, the program entry runs, and turns argv
 * into UTF-8 text.
 */
#include "cli/commands.h"

#include <algorithm>
#include <utility>

#include "common/text.h"

namespace gf {

bool asks_for_usage(const std::vector<std::string>& args) {
  return std::ranges::any_of(args, [](const std::string& arg) { return arg == "-h" || arg == "help" || arg == "--help"; });
}

EntryChoice choose_entry(const std::vector<std::string>& args) {
  if (!args.empty()) {
    // Only the first argument can be a command word: {"restore", "--help"} routes to Restore with
    // {"--help"}, leaving help to that command.
    std::vector<std::string> command_args(args.begin() + 1, args.end());
    if (args.front() == "apply") return {EntryRoute::Apply, std::move(command_args)};
    if (args.front() == "restore") return {EntryRoute::Restore, std::move(command_args)};
    if (args.front() == "build-mpq") return {EntryRoute::BuildMpq, std::move(command_args)};
  }
  // Without a command word, a help word in any position prints the usage text, and empty arguments
  // open the window.
  return {asks_for_usage(args) ? EntryRoute::Usage : EntryRoute::Window, {}};
}

std::vector<std::string> program_args(int argc, char** argv) {
  std::vector<std::string> args;
  // Starting at 1 drops the program name.
  for (int i = 1; i < argc; ++i) args.push_back(lossy_utf8(argv[i]));
  return args;
}

}  // namespace gf
