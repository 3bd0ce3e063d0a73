#pragma once
// The command-line commands, each run with the arguments after its command word and giving
// the process's exit code, and what the program entry decides before any of them runs.
#include <string>
#include <vector>

#include "cli/output.h"

namespace gf {

// "apply": installs the chosen files and patches WoW.exe headless.
int cli_apply(const std::vector<std::string>& args);

// "restore": puts the game folder back to its original state headless.
int cli_restore(const std::vector<std::string>& args);

// "build-mpq": rebuilds one archive from a recipe and compares it with the original.
int cli_build_mpq(const std::vector<std::string>& args);

// "build-mpq" with its two output streams given, so that it can run in-process.
int run_build_mpq(const std::vector<std::string>& args, const CliOutput& output);

// True when some argument is exactly "-h", "help" or "--help".
bool asks_for_usage(const std::vector<std::string>& args);

// What the program entry runs for its arguments: a command word in first place runs that
// command with the arguments after it, a help word anywhere else prints the usage text,
// anything else opens the window.
enum class EntryRoute { Apply, Restore, BuildMpq, Usage, Window };
struct EntryChoice {
  EntryRoute route = EntryRoute::Window;
  std::vector<std::string> command_args;  // for a command: the arguments after its word
};
EntryChoice choose_entry(const std::vector<std::string>& args);

// The process arguments after the program name, as UTF-8 text (invalid
// sequences replaced by U+FFFD).
std::vector<std::string> program_args(int argc, char** argv);

}  // namespace gf
