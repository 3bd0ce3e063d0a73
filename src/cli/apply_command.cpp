/*
 * Runs apply from raw arguments to an exit code: it parses, builds the job, prints the summary and
 * runs the job with reporting, and prints any early exit and returns its code.
 */
#include "cli/apply_command.h"

#include "cli/apply_args.h"
#include "cli/apply_job.h"
#include "cli/cli_output.h"
#include "cli/run_reported_job.h"

namespace gf {

int cli_apply(const std::vector<std::string>& args) {
  const CliOutput output = stdio_output();
  auto parsed = parse_apply_args(args);
  if (!parsed) return print_early_exit(parsed.error(), output);
  auto job = install_job_from_args(*parsed);
  if (!job) return print_early_exit(job.error(), output);
  output.out(apply_summary(*job));
  return run_reported_job(start_install(std::move(*job)), kApplyWording, output);
}

}  // namespace gf
