#include "app/view_state/modal_logic.h"

#include <utility>

#include "app/view_state/install_logic.h"

namespace gf {

void accept_disclaimer(App& app) {
  app.config.disclaimer_accepted = true;
  app.save_settings();
  app.show_disclaimer = false;
}

void answer_overwrite(App& app, bool yes) {
  std::optional<PendingInstall> parked = std::exchange(app.pending_install, std::nullopt);
  app.show_overwrite_confirm = false;
  if (!yes) {
    app.status.clear();
    return;
  }
  // A job started while the confirmation was open keeps running alone, and
  // its page stays as it is.
  if (!parked || !app.can_start_job()) return;
  if (trimmed_game_path(app) == parked->game_folder) {
    // A restore may have run meanwhile: the page is set up again for this install.
    app.prepare_page(false, parked->files.size());
    app.start_install(std::move(parked->files));
    return;
  }
  // The field names another folder now, one that was neither checked nor
  // confirmed: Start again for it. When it cannot start, the Install tab's
  // own status line says why.
  app.status.clear();
  start_action(app);
}

void answer_restore(App& app, bool yes) {
  app.show_restore_confirm = false;
  if (yes) app.start_restore();
}

void dismiss_error(App& app) { app.error.reset(); }

}  // namespace gf
