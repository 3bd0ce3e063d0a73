#pragma once
// The "restore" command's parts: its options with their command-line defaults, and turning
// them into the restore job.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "cli/output.h"
#include "jobs/jobs.h"

namespace gf {

struct RestoreArgs {
  std::optional<std::string> game;
  std::string source = "local";
  std::string local_dir = "mock-server-files-path";
  std::string url;
};

std::expected<RestoreArgs, EarlyExit> parse_restore_args(const std::vector<std::string>& args);

std::expected<RestoreJob, EarlyExit> restore_job_from_args(const RestoreArgs& args);

// The lines printed before the job starts, ending with an empty line.
std::string restore_summary(const RestoreJob& job);

}  // namespace gf
