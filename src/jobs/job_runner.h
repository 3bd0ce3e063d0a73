#pragma once
// Starting a job: the one place that makes the job's queue and CancelFlag and
// starts its worker thread, for the command line and the window alike.
#include <thread>

#include "common/progress.h"
#include "jobs/jobs.h"
#include "jobs/worker_msg.h"

namespace gf {

// A job whose worker runs. Read `messages` until the last message arrives or the
// queue closes, then join. When the thread could not be started, `worker` is not
// joinable and `messages` is closed without a message (as if the worker had ended
// without its last message). Destroying a RunningJob whose worker was neither
// joined nor detached waits for the worker to end.
struct RunningJob {
  WorkerReceiver messages;
  CancelFlag cancel;
  std::thread worker;

  RunningJob(WorkerReceiver messages, CancelFlag cancel, std::thread worker);
  RunningJob(RunningJob&&) noexcept = default;
  RunningJob& operator=(RunningJob&&) = delete;
  ~RunningJob();

  // Asks the worker to stop (it sees the flag at its next test); the one way a front end
  // cancels a job.
  void request_cancel() const;

  // Waits for the worker to end; does nothing when it was already joined or never started.
  void join();
};

RunningJob start_install(InstallJob job);
RunningJob start_restore(RestoreJob job);

}  // namespace gf
