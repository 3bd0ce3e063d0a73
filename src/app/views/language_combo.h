#pragma once
// The language selector of the header and the disclaimer.
#include "app/app.h"
#include "app/views/toolkit.h"

namespace gf {

void language_combo(App& app, Toolkit& toolkit);

}  // namespace gf
