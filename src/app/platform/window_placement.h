#pragma once
// The window's place on the screen is the window manager's choice.
#include <SDL.h>

namespace gf {

// SDL's X11 driver marks every new window's position as chosen by the user,
// so a window manager honours it instead of placing the window; this takes
// that mark off again. Call it before the window is first shown. Nothing to do
// on other window systems.
void leave_placement_to_window_manager(SDL_Window* window);

}  // namespace gf
