#pragma once
// What the buttons of the four modal windows do to `App`.
#include "app/app.h"

namespace gf {

// Stores and writes `disclaimer_accepted` and hides the disclaimer.
void accept_disclaimer(App& app);
// Yes starts the parked install when the game-folder field still names the
// folder that Start checked, and otherwise runs Start again for the field's
// folder; No drops it and empties the status. Either way the window closes; a
// job that began while it was open is not joined by a second one.
void answer_overwrite(App& app, bool yes);
// Yes starts the restore, unless a job runs already.
void answer_restore(App& app, bool yes);
void dismiss_error(App& app);

}  // namespace gf
