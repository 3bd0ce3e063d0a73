// The program entry only dispatches: a command word in first place runs that
// command, a help word anywhere prints the usage text, anything else opens the
// window.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/output.h"
#include "common/result.h"

namespace {

gf::Status open_window() { return gf::fail("this build has no graphical window; see --help for the commands"); }

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = gf::program_args(argc, argv);
  if (!args.empty()) {
    const std::vector<std::string> command_args(args.begin() + 1, args.end());
    if (args.front() == "apply") return gf::cli_apply(command_args);
    if (args.front() == "restore") return gf::cli_restore(command_args);
    if (args.front() == "build-mpq") return gf::cli_build_mpq(command_args);
  }
  if (gf::asks_for_usage(args)) return gf::print_early_exit(gf::help_exit(), gf::stdio_output());
  if (const gf::Status window = open_window(); !window) {
    std::fprintf(stderr, "Error: %s\n", window.error().c_str());
    return 1;
  }
  return 0;
}
