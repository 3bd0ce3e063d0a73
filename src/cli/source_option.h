#pragma once
// The "--source" value of both commands, once build mode is ruled out.
#include <expected>
#include <string>
#include <string_view>

#include "cli/cli_output.h"
#include "source/file_source.h"

namespace gf {

// "remote" in any ASCII letter case picks the web-server source; every other
// word the local folder. A source that cannot be made ends the command with 1.
std::expected<FileSourcePtr, EarlyExit> folder_or_web_source(std::string_view source_option,
                                                             const std::string& local_dir, const std::string& url);

}  // namespace gf
