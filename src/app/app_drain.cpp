/*
 * Turns the worker's messages into page state on each frame. update drains the job's queue until
 * it is empty, handing each message to handle. handle sets the texts, fractions, counts, log and
 * status for that message, and marks the job ended on Finished or Cancelled. Once the end is seen,
 * the worker is joined and the handle is dropped.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "app/app.h"
#include "i18n/i18n.h"

namespace gf {
namespace {

template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};

// Callers pass a nonzero total. The clamp keeps a count past its total from overfilling the bar:
// done 150 of total 100 gives 1.0.
float fraction(std::uint64_t done, std::uint64_t total) {
  return std::min(static_cast<float>(done) / static_cast<float>(total), 1.0f);
}

// The whole percentage, a tie rounded to the even number.
std::string percent_text(std::uint64_t done, std::uint64_t total) {
  // Capped at 100 like the bar. Example: 1 of 8 is 12.5 and gives "12"; 3 of 8 is 37.5 and gives
  // "38".
  const double pct = std::min(static_cast<double>(done) * 100.0 / static_cast<double>(total), 100.0);
  return std::to_string(static_cast<long long>(std::nearbyint(pct)));
}

}  // namespace

void App::update() {
  if (!job) return;
  for (;;) {
    TryRecv state = TryRecv::Empty;
    // After a message, the loop asks again, so one frame handles everything queued, including
    // messages after Finished.
    auto message = job->running.messages.try_recv(&state);
    if (message) {
      handle(*message);
      continue;
    }
    // A closed queue also counts as an end, for a worker that stops without Finished or Cancelled.
    if (state == TryRecv::Closed) job->ended = true;
    break;
  }
  if (!job->ended) return;
  // The join comes before the reset. The worker has then finished, so the handle's destructor
  // finds nothing joinable and requests no cancel.
  job->running.join();
  job.reset();
}

void App::handle(const WorkerMsg& message) {
  std::visit(Overloaded{
                 [](const msg::Started&) {},
                 [&](const msg::FileStarted& m) {
                   current_file = m.name;
                   file_fraction = 0;
                   file_progress_text.clear();
                   log.push_back(i18n_translate(lang, "log.downloading", {{"file", m.name}}));
                 },
                 [&](const msg::FileProgress& m) {
                   // With no total, or a zero total, the bar and its text stay as FileStarted left
                   // them.
                   if (!m.total || *m.total == 0) return;
                   file_fraction = fraction(m.done, *m.total);
                   file_progress_text = i18n_translate(
                       lang, "progress.file",
                       {{"file", m.name}, {"done", format_size(m.done)}, {"total", format_size(*m.total)}});
                 },
                 [&](const msg::FileDone& m) {
                   ++files_done;
                   // Restore mode overrides the up-to-date flag. An install logs a file it did not
                   // need to fetch as skipped.
                   const char* key = restore_mode ? "log.restored" : m.up_to_date ? "log.skipped" : "log.downloaded";
                   log.push_back(i18n_translate(lang, key, {{"file", m.name}}));
                 },
                 [&](const msg::Overall& m) {
                   if (m.total == 0) return;
                   overall_fraction = fraction(m.done, m.total);
                   overall_progress_text = i18n_translate(lang, "progress.overall",
                                                          {{"done", format_size(m.done)},
                                                           {"total", format_size(m.total)},
                                                           {"pct", percent_text(m.done, m.total)}});
                 },
                 [&](const msg::Log& m) { log.push_back(m.text); },
                 [&](const msg::Failed& m) {
                   // A failure without a file name shows an empty name. The failure does not end
                   // the job; its end still comes from Finished, Cancelled or a closed queue.
                   log.push_back(i18n_translate(lang, "log.error", {{"file", m.file.value_or("")}, {"msg", m.message}}));
                   set_status(i18n_translate(lang, "status.error", {{"msg", m.message}}), StatusKind::Error);
                 },
                 [&](const msg::Finished&) {
                   log.push_back(tr(restore_mode ? "restore.done" : "log.done"));
                   set_status(tr(restore_mode ? "restore.finished" : "status.finished"));
                   // This sets the flag that update checks after draining; update always runs
                   // handle with a job present.
                   job->ended = true;
                 },
                 [&](const msg::Cancelled&) {
                   log.push_back(tr(restore_mode ? "restore.cancelled" : "log.cancelled"));
                   set_status(tr("status.cancelled"));
                   job->ended = true;
                 },
             },
             message);
}

}  // namespace gf
