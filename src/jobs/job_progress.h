#pragma once
// The progress callbacks that the install and restore workers hand to
// FileSource::fetch: each transfer report becomes one FileProgress and one
// Overall message.
#include <cstdint>
#include <optional>
#include <string>

#include "common/progress.h"
#include "jobs/worker_msg.h"

namespace gf {

// A job's byte bookkeeping, kept across its transfers.
struct TransferBook {
  std::uint64_t last = 0;      // done value of the current transfer's previous report
  std::uint64_t job_done = 0;  // bytes added over the whole job; never goes down
};

// Each call starts a new transfer (resets `book.last`). The callback refers to
// `book` and `sender`, which must outlive it. A transfer without a total shows
// `file_size`; Overall carries `job_total`, 0 when it is not known.
ProgressFn install_progress(TransferBook& book, const WorkerSender& sender, std::string name,
                            std::optional<std::uint64_t> file_size, std::optional<std::uint64_t> job_total);

// As install_progress, with the restore total standing in for both (0: not known).
ProgressFn restore_progress(TransferBook& book, const WorkerSender& sender, std::string name,
                            std::uint64_t restore_total);

}  // namespace gf
