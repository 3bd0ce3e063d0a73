/*
 * Starts a job's worker thread with a fresh message channel and cancel flag, and wraps all three
 * in a RunningJob whose destructor joins.
 */
#include "jobs/job_runner.h"

#include <system_error>
#include <utility>

namespace gf {
namespace {

template <class Job>
RunningJob start_worker(void (*thread_main)(Job, WorkerSender, CancelFlag), Job job) {
  auto [sender, receiver] = make_channel<WorkerMsg>();
  auto cancel = make_cancel_flag();
  std::thread worker;
  try {
    // When the start throws, worker stays default-constructed, so it is not joinable and join does
    // nothing.
    worker = std::thread(thread_main, std::move(job), std::move(sender), cancel);
  } catch (const std::system_error&) {
    // The sender died with the failed start, so the queue reads as closed.
  }
  return RunningJob(std::move(receiver), std::move(cancel), std::move(worker));
}

}  // namespace

RunningJob::RunningJob(WorkerReceiver messages_in, CancelFlag cancel_in, std::thread worker_in)
    : messages(std::move(messages_in)), cancel(std::move(cancel_in)), worker(std::move(worker_in)) {}

RunningJob::~RunningJob() { join(); }

void RunningJob::request_cancel() const {
  // An empty flag is skipped. Setting it only asks; the worker stops at its next check.
  if (cancel) cancel->store(true);
}

void RunningJob::join() {
  if (worker.joinable()) worker.join();
}

RunningJob start_install(InstallJob job) { return start_worker(&install_thread_main, std::move(job)); }

RunningJob start_restore(RestoreJob job) { return start_worker(&restore_thread_main, std::move(job)); }

}  // namespace gf
