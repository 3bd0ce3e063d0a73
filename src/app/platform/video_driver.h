#pragma once
#include <string>

namespace gf {

// The SDL video drivers to try: Wayland first when a Wayland display is named,
// else X11 only. Never the invisible fallback drivers, so a missing display
// fails at once.
std::string video_driver_choice(const char* wayland_display);

}  // namespace gf
