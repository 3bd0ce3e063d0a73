/*
 * Turns a job's worker messages into the command's printed report and exit code. report_job drains
 * the receiver on the calling thread and hands each message to print_message. That function writes
 * the message with the given wording and records failure or completion in a JobState. The exit
 * code comes from that state once the receiver yields nothing more, and run_reported_job joins the
 * worker only after that drain.
 */
#include "cli/job_report.h"

#include <string>
#include <type_traits>

namespace gf {

namespace {

// The install's progress lines give the percentage to a tenth.
constexpr int kPercentDecimals = 1;

// Both flags are kept because Failed or Cancelled may arrive alongside Finished, and a job may end
// with neither.
struct JobState {
  bool failed = false;
  bool finished = false;
};

void print_message(const WorkerMsg& message, const JobWording& wording, const CliOutput& output, JobState& state) {
  std::visit(
      [&](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, msg::FileStarted>) {
          output.out(std::string(wording.file_started) + m.name + "\n");
        } else if constexpr (std::is_same_v<M, msg::FileProgress>) {
          // Progress without a known positive total is dropped.
          if (wording.shows_progress && m.total && *m.total > 0)
            output.out(progress_line(m.name, m.done, *m.total, kPercentDecimals));
        } else if constexpr (std::is_same_v<M, msg::FileDone>) {
          output.out("    [ok] " + m.name +
                     (m.up_to_date ? std::string(" (already up to date)") : " " + std::string(wording.done_verb)) +
                     "\n");
        } else if constexpr (std::is_same_v<M, msg::Overall>) {
          if (wording.shows_progress && m.total > 0)
            output.out(progress_line("overall", m.done, m.total, kPercentDecimals));
        } else if constexpr (std::is_same_v<M, msg::Log>) {
          output.out("  " + m.text + "\n");
        } else if constexpr (std::is_same_v<M, msg::Failed>) {
          // The line feed comes first, so the error does not continue a progress line that was
          // left open by its '\r'.
          output.err("\n");
          // A failure that names no file leaves the name empty, giving "error applying : ...".
          output.err("error " + std::string(wording.error_verb) + " " + m.file.value_or("") + ": " + m.message + "\n");
          state.failed = true;
        } else if constexpr (std::is_same_v<M, msg::Cancelled>) {
          output.out("\nCancelled.\n");
          state.failed = true;
        } else if constexpr (std::is_same_v<M, msg::Finished>) {
          output.out("\nDone.\n");
          state.finished = true;
        }
      },
      message);
}

}  // namespace

int report_job(WorkerReceiver& receiver, const JobWording& wording, const CliOutput& output) {
  JobState state;
  while (auto message = receiver.recv()) print_message(*message, wording, output, state);
  // Failed followed by Finished still gives 1; only a finish with no failure gives 0.
  return state.finished && !state.failed ? 0 : 1;
}

int run_reported_job(RunningJob job, const JobWording& wording, const CliOutput& output) {
  // A job whose thread never started has nothing to join, so its messages are not read.
  if (!job.worker.joinable()) {
    output.err("could not start the worker thread\n");
    return 1;
  }
  const int code = report_job(job.messages, wording, output);
  job.join();
  return code;
}

}  // namespace gf
