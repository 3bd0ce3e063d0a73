#pragma once
// Where a job's files come from, chosen by one rule for the command line and the window alike.
// Each front end gathers the settings from its own options and words the errors itself.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/config.h"
#include "source/file_source.h"

namespace gf {

enum class JobKind { Install, Restore };

// What only an install in build mode uses.
struct BuildModeSettings {
  std::string_view free_files_url;
  std::filesystem::path free_files_cache;
  std::optional<std::string_view> client_335;  // absent when no 3.3.5a client was given
};

struct JobSourceSettings {
  SourceMode mode = SourceMode::Local;
  std::string_view local_dir;
  std::string_view base_url;
  BuildModeSettings build;
};

struct JobSourceError {
  enum class Kind {
    NoClient,     // build mode without a 3.3.5a client
    BuildSource,  // the build-mode source could not be made
    Source,       // the local folder or web-server source could not be made
  };
  Kind kind = Kind::Source;
  std::string text;  // the source's own text; empty for NoClient
};

// An install in build mode builds the content archives and serves every other file from the
// local folder; a restore has nothing to build, so build mode means the local folder there.
// Local and Remote are the local folder and the web server for both jobs.
std::expected<FileSourcePtr, JobSourceError> make_job_source(JobKind job, const JobSourceSettings& settings);

}  // namespace gf
