#pragma once
// Runs the real glimmerfen-launcher executable of this build tree.
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace gf::test {

// The built executable: $GF_BINARY_DIR/src/main/glimmerfen-launcher.
std::filesystem::path launcher_path();

ChildResult run_launcher(const std::vector<std::string>& args, const std::filesystem::path& working_dir = {});

}  // namespace gf::test
