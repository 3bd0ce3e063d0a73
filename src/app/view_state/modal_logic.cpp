#include "app/view_state/modal_logic.h"

#include <utility>

namespace gf {

void accept_disclaimer(App& app) {
  app.config.disclaimer_accepted = true;
  app.save_settings();
  app.show_disclaimer = false;
}

void answer_overwrite(App& app, bool yes) {
  std::optional<std::vector<ModFile>> files = std::exchange(app.pending_install, std::nullopt);
  app.show_overwrite_confirm = false;
  if (!yes) {
    app.status.clear();
    return;
  }
  // A job started while the confirmation was open keeps running alone:
  // start_install refuses a second one.
  if (files) app.start_install(std::move(*files));
}

void answer_restore(App& app, bool yes) {
  app.show_restore_confirm = false;
  if (yes) app.start_restore();
}

void dismiss_error(App& app) { app.error.reset(); }

}  // namespace gf
