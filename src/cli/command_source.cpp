#include "cli/command_source.h"

#include "source/source_factory.h"

namespace gf {

Result<FileSourcePtr> command_source(SourceMode mode, const std::string& local_dir, const std::string& url) {
  return source_from_mode(mode, local_dir, url);
}

Result<FileSourcePtr> command_build_source(const BuildSourceArgs& args) {
  (void)args;
  return fail("build mode is not available in this build");
}

}  // namespace gf
