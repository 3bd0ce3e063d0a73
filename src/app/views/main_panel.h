#pragma once
#include "app/app.h"
#include "app/views/toolkit.h"

namespace gf {

// The body of the central panel while no disclaimer is shown: background,
// header, tab bar and the selected tab.
void main_panel(App& app, Toolkit& toolkit);

}  // namespace gf
