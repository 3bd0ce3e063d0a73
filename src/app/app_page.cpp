/*
 * Resets the page's job fields before a job starts, and sets the status text together with its
 * kind.
 */
#include <utility>

#include "app/app.h"

namespace gf {

void App::prepare_page(bool for_restore, std::uint64_t files_to_count) {
  restore_mode = for_restore;
  set_status(tr(for_restore ? "restore.running" : "status.busy"));
  log.clear();
  file_progress_text.clear();
  files_done = 0;
  files_total = files_to_count;
  file_fraction = 0;
  overall_fraction = 0;
}

void App::set_status(std::string text, StatusKind kind) {
  // The kind is always replaced as well, so a plain status clears an earlier error colour.
  status = std::move(text);
  status_kind = kind;
}

}  // namespace gf
