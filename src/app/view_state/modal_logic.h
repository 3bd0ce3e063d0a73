#pragma once
// What the buttons of the four modal windows do to `App`.
#include "app/app.h"

namespace gf {

// Stores and writes `disclaimer_accepted` and hides the disclaimer.
void accept_disclaimer(App& app);
// Yes starts the parked install (unless a job began meanwhile); No drops it
// and empties the status.
void answer_overwrite(App& app, bool yes);
// Yes starts the restore (unless a job began meanwhile).
void answer_restore(App& app, bool yes);
void dismiss_error(App& app);

}  // namespace gf
