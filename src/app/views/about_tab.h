#pragma once
#include "app/app.h"
#include "app/views/toolkit.h"

namespace gf {

// The About page: logo, project texts, the web link, the disclaimer button and
// the file-source settings.
void about_tab(App& app, Toolkit& toolkit);

}  // namespace gf
