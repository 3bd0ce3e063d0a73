/*
 * Picks the file source for a job from its settings, or gives the kind and text of why none could
 * be made.
 */
#include "jobs/job_source.h"

#include "build_mode/build_source.h"
#include "source/source_factory.h"

namespace gf {

std::expected<FileSourcePtr, JobSourceError> make_job_source(JobKind job, const JobSourceSettings& settings) {
  using Kind = JobSourceError::Kind;
  // Only an install in build mode needs a 3.3.5a client; without one it fails before any source is
  // made.
  if (settings.mode == SourceMode::Build && job == JobKind::Install) {
    const BuildModeSettings& build = settings.build;
    if (!build.client_335) return std::unexpected(JobSourceError{Kind::NoClient, {}});
    auto source = build_source(SourceMode::Local, settings.local_dir, settings.base_url, build.free_files_url,
                               build.free_files_cache, *build.client_335);
    if (!source) return std::unexpected(JobSourceError{Kind::BuildSource, std::move(source).error()});
    return std::move(*source);
  }
  // A restore in build mode uses the local folder; Local and Remote are passed through unchanged.
  const SourceMode mode = settings.mode == SourceMode::Build ? SourceMode::Local : settings.mode;
  auto source = source_from_mode(mode, settings.local_dir, settings.base_url);
  if (!source) return std::unexpected(JobSourceError{Kind::Source, std::move(source).error()});
  return std::move(*source);
}

}  // namespace gf
