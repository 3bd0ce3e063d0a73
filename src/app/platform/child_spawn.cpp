#include "app/platform/child_spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include "common/errno_text.h"

extern char** environ;

namespace gf {
namespace {

// The file actions of one start, given back to the C library however the start ends.
class FileActions {
 public:
  FileActions() : ready_(posix_spawn_file_actions_init(&actions_)) {}
  ~FileActions() {
    if (ready_ == 0) posix_spawn_file_actions_destroy(&actions_);
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;

  // The actions for `stdio`, or the error number of the first that could not be added.
  std::expected<const posix_spawn_file_actions_t*, int> for_stdio(const ChildStdio& stdio) {
    if (ready_ != 0) return std::unexpected(ready_);
    if (stdio.out) {
      if (const int err = posix_spawn_file_actions_adddup2(&actions_, *stdio.out, STDOUT_FILENO)) {
        return std::unexpected(err);
      }
    }
    if (stdio.in_from_null) {
      if (const int err = posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0)) {
        return std::unexpected(err);
      }
    }
    // Last, so that a descriptor handed on above is copied into place before it goes.
    if (const int err = posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1)) {
      return std::unexpected(err);
    }
    return &actions_;
  }

 private:
  posix_spawn_file_actions_t actions_;
  int ready_;
};

}  // namespace

Result<pid_t> spawn_on_path(const std::vector<std::string>& args, const ChildStdio& stdio) {
  const std::string name = args.empty() ? std::string() : args.front();
  if (name.empty()) return fail("no program to start");
  FileActions actions;
  const auto prepared = actions.for_stdio(stdio);
  if (!prepared) return fail("cannot prepare the start of " + name + ": " + errno_text(prepared.error()));
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (const int err = posix_spawnp(&pid, argv[0], *prepared, nullptr, argv.data(), environ)) {
    return fail("cannot start " + name + ": " + errno_text(err));
  }
  return pid;
}

}  // namespace gf
