#pragma once
// How build mode sorts the names it is asked for, and how it names a content archive.
#include <filesystem>
#include <string>
#include <string_view>

#include "catalog/server_version.h"

namespace gf {

// The name ends with ".mpq" in any ASCII letter case: a content archive, built here.
bool is_mpq(std::string_view name);

// The name ends with ".dll", ".conf" or ".wtf" in any ASCII letter case: taken from the
// web folder of the free-files manifest.
bool is_free_passthrough(std::string_view name);

// The name without a first folder that is exactly kServerVersion.
std::string_view strip_version_folder(std::string_view name);

// The destination's file name as text, "output.mpq" when it has none.
std::string archive_file_name(const std::filesystem::path& dest);

// The file name with every trailing ".mpq", then every trailing ".MPQ", removed.
std::string archive_stem(std::string_view file_name);

}  // namespace gf
