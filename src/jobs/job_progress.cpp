/*
 * Builds the progress callbacks for install and restore transfers. Each report sends FileProgress
 * for the file and Overall for the job.
 */
#include "jobs/job_progress.h"

#include <utility>

namespace gf {
namespace {

ProgressFn progress_reporter(TransferBook& book, const WorkerSender& sender, std::string name,
                             std::optional<std::uint64_t> fallback_total, std::uint64_t overall_total) {
  // Reset for each transfer, so the first report of a new file counts its whole done value.
  book.last = 0;
  return [&book, &sender, name = std::move(name), fallback_total, overall_total](
             std::uint64_t done, bool total_known, std::uint64_t total) {
    // A report lower than the one before adds nothing, so job_done never falls. Reports of 100,
    // 250, then 200 add 100, 150 and 0.
    const std::uint64_t delta = done >= book.last ? done - book.last : 0;
    book.last = done;
    book.job_done += delta;
    sender.send(msg::FileProgress{done, name, total_known ? std::optional(total) : fallback_total});
    sender.send(msg::Overall{book.job_done, overall_total});
  };
}

}  // namespace

ProgressFn install_progress(TransferBook& book, const WorkerSender& sender, std::string name,
                            std::optional<std::uint64_t> file_size, std::optional<std::uint64_t> job_total) {
  return progress_reporter(book, sender, std::move(name), file_size, job_total.value_or(0));
}

ProgressFn restore_progress(TransferBook& book, const WorkerSender& sender, std::string name,
                            std::uint64_t restore_total) {
  // A zero total means not known, so no fallback file total is shown.
  const auto fallback = restore_total != 0 ? std::optional(restore_total) : std::nullopt;
  return progress_reporter(book, sender, std::move(name), fallback, restore_total);
}

}  // namespace gf
