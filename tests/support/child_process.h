#pragma once
// Runs a program as a child process and collects what it printed.
#include <filesystem>
#include <string>
#include <vector>

namespace gf::test {

struct ChildResult {
  int exit_code = -1;  // 128 + signal number when the child was killed
  std::string out;
  std::string err;
};

// Runs `program` with `args` in `working_dir` (the current folder when empty),
// with standard input from /dev/null, and waits for it to end.
ChildResult run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& working_dir = {});

}  // namespace gf::test
