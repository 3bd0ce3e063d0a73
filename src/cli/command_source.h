#pragma once
// The file sources that the commands can build.
#include <filesystem>
#include <string>

#include "common/result.h"
#include "config/config.h"
#include "source/file_source.h"

namespace gf {

// The local folder or web-server source (`mode` Local or Remote).
Result<FileSourcePtr> command_source(SourceMode mode, const std::string& local_dir, const std::string& url);

struct BuildSourceArgs {
  std::string local_dir;
  std::string url;
  std::string free_files_url;
  std::filesystem::path cache_dir;  // the free-files cache
  std::string client_335;
};

// The build-mode source over the local folder as its server source.
Result<FileSourcePtr> command_build_source(const BuildSourceArgs& args);

}  // namespace gf
