#include "app/platform/display_loss.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/platform/x11_library.h"

namespace gf {
namespace {

using SetIoErrorHandler = decltype(&XSetIOErrorHandler);

// The X library keeps one handler for the whole process, without user data.
std::function<void()> g_stop_work;
XIOErrorHandler g_previous = nullptr;

int on_lost_display(Display* display) {
  if (g_stop_work) g_stop_work();
  const char* name = display ? DisplayString(display) : nullptr;
  std::fprintf(stderr, "Error: the connection to the X display %s was lost\n", name && *name ? name : "(unnamed)");
  std::fflush(stderr);
  // Nothing may run that could reach for the broken display again: exit
  // handlers of the graphics libraries would.
  std::_Exit(1);
}

}  // namespace

DisplayLossHandler::DisplayLossHandler(std::function<void()> stop_work) {
  const auto set_handler = loaded_x11<SetIoErrorHandler>("XSetIOErrorHandler");
  if (!set_handler || g_stop_work) return;  // one at a time
  g_stop_work = std::move(stop_work);
  g_previous = set_handler(on_lost_display);
  installed_ = true;
}

DisplayLossHandler::~DisplayLossHandler() {
  if (!installed_) return;
  loaded_x11<SetIoErrorHandler>("XSetIOErrorHandler")(g_previous);
  g_stop_work = nullptr;
  g_previous = nullptr;
}

}  // namespace gf
