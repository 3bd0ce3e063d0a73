/*
 * Forks and execs a program with stdin from /dev/null and stdout and stderr on two close-on-exec
 * pipes. The parent reads both pipes until each closes, and only then reaps the child. Reading
 * before waiting matters, because a child that fills a pipe would otherwise block forever.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>

namespace gf::test {
namespace {

struct Pipe {
  int read_end = -1;
  int write_end = -1;
};

Pipe make_pipe() {
  int fds[2];
  // O_CLOEXEC keeps these ends out of other programs; the dup2 copies onto 0, 1 and 2 drop the
  // flag, so the child keeps its standard streams.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  return Pipe{fds[0], fds[1]};
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(const std::string& program, std::vector<char*>& argv, const std::string& working_dir,
                             const Pipe& out, const Pipe& err) {
  const int null_in = ::open("/dev/null", O_RDONLY);
  // Exit code 126 marks a failure before exec, and 127 below marks an exec that failed.
  if (null_in < 0 || ::dup2(null_in, 0) < 0 || ::dup2(out.write_end, 1) < 0 || ::dup2(err.write_end, 2) < 0) ::_exit(126);
  if (!working_dir.empty() && ::chdir(working_dir.c_str()) != 0) ::_exit(126);
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

// Reads both pipes until each reaches its end.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  std::array<pollfd, 2> fds{{{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&out, &err};
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // A closed pipe has fd -1, which poll ignores; a hang-up shows in revents and read answers
      // it with 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

}  // namespace

ChildResult run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& working_dir) {
  const std::string program_text = program.string();
  const std::string dir_text = working_dir.string();
  // argv[0] is the program path itself; storage owns the strings argv points into, so it must
  // outlive exec.
  std::vector<std::string> storage{program_text};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const Pipe out = make_pipe();
  const Pipe err = make_pipe();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) exec_child(program_text, argv, dir_text, out, err);
  ::close(out.write_end);
  ::close(err.write_end);

  ChildResult result;
  drain(out.read_end, err.read_end, result.out, result.err);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  // Example: a child killed by SIGKILL (9) gives 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace gf::test
