/*
 * Clears the position flags from an X11 window's normal size hints. The hints are read and written
 * through the X library that SDL has already loaded.
 */
#include "app/platform/window_placement.h"

#include <SDL_syswm.h>
#include <X11/Xutil.h>

#include "app/platform/x11_library.h"

namespace gf {

void leave_placement_to_window_manager(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  const auto get_hints = loaded_x11<decltype(&XGetWMNormalHints)>("XGetWMNormalHints");
  const auto set_hints = loaded_x11<decltype(&XSetWMNormalHints)>("XSetWMNormalHints");
  if (!get_hints || !set_hints) return;
  XSizeHints hints{};
  long supplied = 0;
  if (!get_hints(info.info.x11.display, info.info.x11.window, &hints, &supplied)) return;
  // All other hints that were read back are written unchanged; only the two position flags are
  // cleared.
  hints.flags &= ~(USPosition | PPosition);
  set_hints(info.info.x11.display, info.info.x11.window, &hints);
}

}  // namespace gf
