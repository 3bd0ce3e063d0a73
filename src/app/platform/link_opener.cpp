#include "app/platform/link_opener.h"

#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "app/platform/child_spawn.h"

namespace gf {

void open_web_link(const std::string& url) {
  const Result<pid_t> started = spawn_on_path({"xdg-open", url});
  if (!started) return;  // no opener: nothing to do
  // Reaped on the side, so the window never waits and leaves no zombie behind.
  std::thread([pid = *started] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace gf
