#pragma once
#include "app/app.h"
#include "app/views/toolkit.h"

namespace gf {

// The body of the central panel while no disclaimer is shown.
void main_panel(App& app, Toolkit& toolkit);

}  // namespace gf
