#pragma once
// Runs a started job to its end on the main thread: prints its messages, joins
// its worker and gives the command's exit code.
#include "cli/cli_output.h"
#include "cli/job_report.h"
#include "jobs/job_runner.h"

namespace gf {

int run_reported_job(RunningJob job, const JobWording& wording, const CliOutput& output);

}  // namespace gf
