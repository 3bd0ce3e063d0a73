#pragma once
// The options of "build-mpq" and the names derived from the recipe's path.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_output.h"

namespace gf {

struct BuildMpqArgs {
  std::optional<std::string> recipe;
  std::optional<std::string> out;
  std::optional<std::string> free_dir;
  std::optional<std::string> wotlk_dir;
  std::optional<std::string> original;
  std::optional<std::string> client_335;
};

// The options as given, or how the command ends at once: help, an unknown
// argument or a missing "--recipe" value. Required options are not checked here.
std::expected<BuildMpqArgs, EarlyExit> parse_build_mpq_args(const std::vector<std::string>& args);

// The stem of the recipe's file name (the part before its last '.', unless
// that '.' leads the name); absent when the path has no file name.
std::optional<std::string> recipe_stem(const std::filesystem::path& recipe);

// Where the rebuilt archive goes without "--out": a name in the working folder.
std::filesystem::path default_output_name(const std::filesystem::path& recipe);

}  // namespace gf
