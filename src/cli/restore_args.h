#pragma once
// The options of "restore" with their command-line defaults.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_output.h"

namespace gf {

struct RestoreArgs {
  std::optional<std::string> game;
  std::string source = "local";
  std::string local_dir = "mock-server-files-path";
  std::string url;
};

std::expected<RestoreArgs, EarlyExit> parse_restore_args(const std::vector<std::string>& args);

}  // namespace gf
