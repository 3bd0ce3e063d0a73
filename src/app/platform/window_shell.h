#pragma once
// The window's platform shell: an SDL2 window with an OpenGL 3 context, Dear
// ImGui on top, the fonts and the textures. The only code that touches the
// window system or GL.
#include <string>

#include "app/app.h"
#include "app/views/toolkit.h"
#include "common/result.h"

namespace gf {

struct WindowOptions {
  std::string title;
  int width = 0;  // initial inner size, logical points
  int height = 0;
  int min_width = 0;  // minimum inner size
  int min_height = 0;
};

// Called once a frame, between the toolkit's new frame and its rendering.
using FrameHook = void (*)(App& app, Toolkit& toolkit);

// Opens the window, creates the App, and runs the event loop until the window
// is closed. A window closed while a job runs stays until the job, cancelled,
// has ended. Fails with the window system's text when no window can be opened.
Status run_window(const WindowOptions& options, FrameHook frame);

}  // namespace gf
