/*
 * Turns the chosen mode into a source. Local wraps the folder path, Remote builds a client with
 * default timeouts and a source on the base URL, and Build is refused.
 */
#include "source/source_factory.h"

#include "source/http_client.h"
#include "source/local_source.h"
#include "source/remote_source.h"

namespace gf {

Result<FileSourcePtr> source_from_mode(SourceMode mode, std::string_view local_dir, std::string_view base_url) {
  switch (mode) {
    case SourceMode::Local:
      return std::make_shared<LocalSource>(std::filesystem::path(std::string(local_dir)));
    case SourceMode::Remote: {
      auto client = with_user_agent();
      if (!client) return fail(std::move(client).error());
      return make_remote_source(base_url, std::move(*client));
    }
    // Build breaks out of the switch and reaches the failure below.
    case SourceMode::Build:
      break;
  }
  return fail("Build mode needs client paths");
}

}  // namespace gf
