/*
 * Builds the file source for --source: for example "REMOTE" yields the web source from url, while
 * "build" or an empty value falls to the local folder; a failure's text is prefixed and becomes
 * exit 1.
 */
#include "cli/source_option.h"

#include "common/text.h"
#include "cli/command_source.h"

namespace gf {

std::expected<FileSourcePtr, EarlyExit> folder_or_web_source(std::string_view source_option,
                                                             const std::string& local_dir, const std::string& url) {
  const SourceMode mode = equals_ignoring_ascii_case(source_option, "remote") ? SourceMode::Remote : SourceMode::Local;
  auto source = command_source(mode, local_dir, url);
  if (!source) return std::unexpected(error_exit(1, "could not initialize source: " + source.error() + "\n"));
  return *source;
}

}  // namespace gf
