#pragma once
// One frame of the window: the App's job update, then the central panel and
// the windows over it. The shell calls it once a frame.
#include "app/app.h"
#include "app/views/toolkit.h"

namespace gf {

void app_frame(App& app, Toolkit& toolkit);

}  // namespace gf
