#pragma once
// Makes the local-folder and web-server sources from the user's choice.
#include <string_view>

#include "common/result.h"
#include "config/config.h"
#include "source/file_source.h"

namespace gf {

Result<FileSourcePtr> source_from_mode(SourceMode mode, std::string_view local_dir, std::string_view base_url);

}  // namespace gf
