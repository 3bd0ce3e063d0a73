#include "cli/command_source.h"

#include "source/build_source.h"
#include "source/source_factory.h"

namespace gf {

Result<FileSourcePtr> command_source(SourceMode mode, const std::string& local_dir, const std::string& url) {
  return source_from_mode(mode, local_dir, url);
}

Result<FileSourcePtr> command_build_source(const BuildSourceArgs& args) {
  // The command line's build mode always serves the other files from the local folder.
  return build_source(SourceMode::Local, args.local_dir, args.url, args.free_files_url, args.cache_dir,
                      args.client_335);
}

}  // namespace gf
