#pragma once
// Starting a helper program from the window (the browser opener, the zenity dialog).
//
// The child gets descriptors 0, 1 and 2 and no other descriptor of this process. The
// program opens its own files close-on-exec, but libcurl opens its sockets without it: a
// browser started during a download would otherwise hold the download's connection, and
// curl's own socket pair, open long after the job ended.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace gf {

struct ChildStdio {
  // Becomes the child's standard output when set; the caller's descriptor stays its own.
  std::optional<int> out;
  // The child reads /dev/null rather than this process's standard input.
  bool in_from_null = false;
};

// Starts args[0], looked up on PATH, with `args` as its argument vector and this process's
// environment, and gives its process id; the caller reaps it. Fails with the text of the
// step that failed when it cannot be started (not installed, say).
Result<pid_t> spawn_on_path(const std::vector<std::string>& args, const ChildStdio& stdio = {});

}  // namespace gf
