#pragma once
// Runs the real glimmerfen-launcher executable of this build tree. A test
// target that includes this defines GF_LAUNCHER_PATH as
// $<TARGET_FILE:glimmerfen-launcher> and depends on that target.
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace gf::test {

inline ChildResult run_launcher(const std::vector<std::string>& args, const std::filesystem::path& working_dir = {}) {
  return run_child(GF_LAUNCHER_PATH, args, working_dir);
}

}  // namespace gf::test
