/*
 * Runs the restore command: options are parsed, turned into a job and summarized on standard
 * output, then the job runs with its messages reported; any EarlyExit is printed and its code
 * returned.
 */
#include "cli/restore_command.h"

#include "cli/cli_output.h"
#include "cli/restore_args.h"
#include "cli/restore_job.h"
#include "cli/run_reported_job.h"

namespace gf {

int cli_restore(const std::vector<std::string>& args) {
  const CliOutput output = stdio_output();
  auto parsed = parse_restore_args(args);
  if (!parsed) return print_early_exit(parsed.error(), output);
  auto job = restore_job_from_args(*parsed);
  if (!job) return print_early_exit(job.error(), output);
  output.out(restore_summary(*job));
  return run_reported_job(start_restore(std::move(*job)), kRestoreWording, output);
}

}  // namespace gf
