#pragma once
// The download of one free-files archive: its parts joined into one file
// while each part's size and SHA-256 and the whole file's SHA-256 are checked.
#include <filesystem>

#include "common/progress.h"
#include "common/result.h"
#include "source/free_files_manifest.h"
#include "source/http_client.h"

namespace gf {

// Writes the parts of `archive` in manifest order to `zip_path` (made anew).
// Progress runs across all parts against the sum of their sizes. A refused
// answer, a wrong size or digest, or a cancellation (also one that comes while
// a request waits for its answer) deletes the file;
// a request or body that breaks off, or a failed write, leaves it as far as
// it got.
Status download_free_archive(const HttpClient& client, const FreeArchive& archive,
                             const std::filesystem::path& zip_path, const CancelFlag& cancel,
                             const ProgressFn& progress);

}  // namespace gf
