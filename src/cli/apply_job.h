#pragma once
// Turns the options of "apply" into the install job, checking them in order.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "cli/apply_args.h"
#include "cli/cli_output.h"
#include "jobs/jobs.h"

namespace gf {

// The catalog entries that an install with these "--files" items takes, in
// catalog order: all of them for an empty list, else the named ones (byte for
// byte) and the required ones.
std::vector<ModFile> choose_files(const std::vector<std::string>& items);

// The game folder, version, file and source checks; the job or how the command ends.
std::expected<InstallJob, EarlyExit> install_job_from_args(const ApplyArgs& args);

// The lines printed before the job starts, ending with an empty line.
std::string apply_summary(const InstallJob& job);

}  // namespace gf
