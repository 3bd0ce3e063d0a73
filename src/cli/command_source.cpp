#include "cli/command_source.h"

#include <memory>

namespace gf {

Result<FileSourcePtr> command_source(SourceMode mode, const std::string& local_dir, const std::string& url) {
  (void)url;
  if (mode == SourceMode::Local) return std::make_shared<LocalSource>(local_dir);
  return fail("the web-server source is not available in this build");
}

Result<FileSourcePtr> command_build_source(const BuildSourceArgs& args) {
  (void)args;
  return fail("build mode is not available in this build");
}

}  // namespace gf
