#include "app/platform/zenity_folder_chooser.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app/platform/child_spawn.h"

namespace gf {
namespace {

// Runs `args` (args[0] looked up on PATH) with standard output into a pipe;
// gives the exit code and what the program printed, or nothing when it could
// not be started or did not exit normally.
struct ProgramOutput {
  int exit_code = -1;
  std::string out;
};

std::optional<ProgramOutput> run_for_output(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  const Result<pid_t> started = spawn_on_path(args, {.out = fds[1], .in_from_null = true});
  close(fds[1]);
  if (!started) {
    close(fds[0]);
    return std::nullopt;
  }
  const pid_t pid = *started;
  ProgramOutput result;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n > 0) {
      result.out.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!WIFEXITED(status)) return std::nullopt;
  result.exit_code = WEXITSTATUS(status);
  return result;
}

}  // namespace

std::optional<std::filesystem::path> zenity_choose_folder(std::string_view title,
                                                          const std::optional<std::filesystem::path>& initial) {
  std::vector<std::string> args = {"zenity", "--file-selection", "--directory", "--modal"};
  if (!title.empty()) args.push_back("--title=" + std::string(title));
  // The trailing slash makes zenity open the folder itself, not its parent.
  if (initial) args.push_back("--filename=" + (*initial / "").string());
  const std::optional<ProgramOutput> run = run_for_output(args);
  if (!run || run->exit_code != 0) return std::nullopt;
  std::string path = run->out;
  if (!path.empty() && path.back() == '\n') path.pop_back();
  if (path.empty()) return std::nullopt;
  return std::filesystem::path(path);
}

}  // namespace gf
