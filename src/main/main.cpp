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
  const gf::EntryChoice choice = gf::choose_entry(gf::program_args(argc, argv));
  switch (choice.route) {
    case gf::EntryRoute::Apply:
      return gf::cli_apply(choice.command_args);
    case gf::EntryRoute::Restore:
      return gf::cli_restore(choice.command_args);
    case gf::EntryRoute::BuildMpq:
      return gf::cli_build_mpq(choice.command_args);
    case gf::EntryRoute::Usage:
      return gf::print_early_exit(gf::help_exit(), gf::stdio_output());
    case gf::EntryRoute::Window:
      break;
  }
  if (const gf::Status window = gf::run_window(kWindow, gf::app_frame); !window) {
    std::fprintf(stderr, "Error: %s\n", window.error().c_str());
    return 1;
  }
  return 0;
}
