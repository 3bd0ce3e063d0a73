#pragma once
// The four small windows in front of the main view: the disclaimer, the
// overwrite and restore confirmations and the error window.
#include "app/app.h"
#include "app/views/toolkit.h"

namespace gf {

void disclaimer_window(App& app, Toolkit& toolkit);
void overwrite_confirm_window(App& app, Toolkit& toolkit);
void restore_confirm_window(App& app, Toolkit& toolkit);
// Drawn while `app.error` holds a text.
void error_window(App& app, Toolkit& toolkit);

}  // namespace gf
