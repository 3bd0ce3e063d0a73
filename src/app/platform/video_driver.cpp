/*
 * A null or empty `wayland_display` gives "x11"; any other text gives "wayland,x11".
 */
#include "app/platform/video_driver.h"

namespace gf {

std::string video_driver_choice(const char* wayland_display) {
  return wayland_display && *wayland_display ? "wayland,x11" : "x11";
}

}  // namespace gf
