#pragma once
// Extracts a zip file into a folder (libzip underneath).
//
// Only stored and deflated entries are read; encrypted entries, other
// compression methods, entries that are neither files nor folders (symbolic
// links, devices) and entries whose path is absolute or climbs out of the
// folder are refused before anything is written, so nothing ever lands
// outside the folder.
#include <filesystem>

#include "common/result.h"

namespace gf {

// Opening the file fails with the file system's text; everything after that
// with the zip reader's own text.
Status extract_zip(const std::filesystem::path& zip_file, const std::filesystem::path& folder);

}  // namespace gf
