/*
 * Finds the launcher under the build tree's binary folder and runs it through run_child with the
 * given arguments and folder.
 */
#include "support/launcher.h"

#include "support/temp_dir.h"

namespace gf::test {

std::filesystem::path launcher_path() { return binary_dir() / "src/main/glimmerfen-launcher"; }

ChildResult run_launcher(const std::vector<std::string>& args, const std::filesystem::path& working_dir) {
  return run_child(launcher_path(), args, working_dir);
}

}  // namespace gf::test
