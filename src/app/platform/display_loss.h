#pragma once
// When the connection to the X server breaks (the server stopped, the session
// ended), the X library ends the process with a message of its own, wherever
// the job's worker is in its writing. While this handler is installed, the
// program ends in its own way instead: `stop_work` runs first (it cancels the
// job and waits for the worker, as a close does), then "Error: " and the
// reason go to standard error and the process exits with 1.
#include <functional>

namespace gf {

class DisplayLossHandler {
 public:
  // Installed only when the X library is loaded, that is when SDL drives an
  // X11 display; `stop_work` runs on the thread that lost the connection.
  explicit DisplayLossHandler(std::function<void()> stop_work);
  ~DisplayLossHandler();  // puts the previous handler back
  DisplayLossHandler(const DisplayLossHandler&) = delete;
  DisplayLossHandler& operator=(const DisplayLossHandler&) = delete;

 private:
  bool installed_ = false;
};

}  // namespace gf
