#pragma once
// The options of "apply" with their command-line defaults (which differ from
// the window's: local folder, both patches off).
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_output.h"
#include "config/config.h"

namespace gf {

// The settings defaults with the tweaks switched off until "--vanilla-tweaks".
Tweaks cli_default_tweaks();

struct ApplyArgs {
  std::optional<std::string> game;
  std::string version = "1172";
  std::vector<std::string> files;  // empty: every catalog file
  std::string source = "local";
  std::string local_dir = "mock-server-files-path";
  std::string url;
  std::string free_files_url;
  std::optional<std::string> client_335;
  Tweaks tweaks = cli_default_tweaks();
  bool server_patch = false;
};

std::expected<ApplyArgs, EarlyExit> parse_apply_args(const std::vector<std::string>& args);

}  // namespace gf
