#pragma once
// Runs a started job to its end on the main thread: prints its messages as they arrive, joins
// its worker and works out the command's exit code.
#include <string_view>

#include "cli/output.h"
#include "jobs/job_runner.h"
#include "jobs/worker_msg.h"

namespace gf {

// The words that tell an install's report from a restore's.
struct JobWording {
  std::string_view file_started;  // line prefix of FileStarted
  std::string_view done_verb;     // "[ok] {} applied" / "restored"
  std::string_view error_verb;    // "error applying" / "error restoring"
  bool shows_progress = false;    // FileProgress and Overall lines
};

inline constexpr JobWording kApplyWording{"  - ", "applied", "applying", true};
inline constexpr JobWording kRestoreWording{"  \u2192 ", "restored", "restoring", false};

// Takes messages until every sender is gone. 0 when the job finished, 1 when
// it failed, was cancelled, or ended without any final message.
int report_job(WorkerReceiver& receiver, const JobWording& wording, const CliOutput& output);

int run_reported_job(RunningJob job, const JobWording& wording, const CliOutput& output);

}  // namespace gf
