#pragma once
// Turns the options of "restore" into the restore job, checking them in order.
#include <expected>
#include <string>

#include "cli/cli_output.h"
#include "cli/restore_args.h"
#include "jobs/jobs.h"

namespace gf {

std::expected<RestoreJob, EarlyExit> restore_job_from_args(const RestoreArgs& args);

// The lines printed before the job starts, ending with an empty line.
std::string restore_summary(const RestoreJob& job);

}  // namespace gf
