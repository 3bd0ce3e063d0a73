// The program entry only dispatches: a command word in first place runs that
// command, a help word anywhere prints the usage text, anything else opens the
// window.
#include <cstdio>
#include <string>
#include <vector>

#include "app/platform/window_shell.h"
#include "app/views/app_frame.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "common/result.h"

namespace {

const gf::WindowOptions kWindow{
    .title = "Glimmerfen Launcher",
    .width = 1150,
    .height = 900,
    .min_width = 980,
    .min_height = 700,
};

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
  if (const gf::Status window = gf::run_window(kWindow, gf::app_frame); !window) {
    std::fprintf(stderr, "Error: %s\n", window.error().c_str());
    return 1;
  }
  return 0;
}
