/*
 * A worker that never started ends the command with 1; otherwise messages are reported until they
 * end, then the worker is joined.
 */
#include "cli/run_reported_job.h"

namespace gf {

int run_reported_job(RunningJob job, const JobWording& wording, const CliOutput& output) {
  if (!job.worker.joinable()) {
    output.err("could not start the worker thread\n");
    return 1;
  }
  const int code = report_job(job.messages, wording, output);
  job.join();
  return code;
}

}  // namespace gf
