#pragma once
// The language selector of the header and the disclaimer.
#include "app/app.h"

namespace gf {

void language_combo(App& app);

}  // namespace gf
