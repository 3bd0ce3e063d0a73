#pragma once
// The "apply" command's parts: its options with their command-line defaults (which differ from
// the window's: local folder, both patches off), and turning them into the install job.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/server_version.h"
#include "cli/output.h"
#include "config/config.h"
#include "jobs/jobs.h"

namespace gf {

// The settings defaults with the tweaks switched off until "--vanilla-tweaks".
Tweaks cli_default_tweaks();

struct ApplyArgs {
  std::optional<std::string> game;
  std::string version{kServerVersion};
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

// The catalog entries that an install with these "--files" items takes, in
// catalog order: all of them for an empty list, else the named ones (byte for
// byte) and the required ones.
std::vector<ModFile> choose_files(const std::vector<std::string>& items);

// The game folder, version, file and source checks; the job or how the command ends.
std::expected<InstallJob, EarlyExit> install_job_from_args(const ApplyArgs& args);

// The lines printed before the job starts, ending with an empty line.
std::string apply_summary(const InstallJob& job);

}  // namespace gf
