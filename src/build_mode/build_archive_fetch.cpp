// The fetch of a content archive: chosen recipe, free-files archive made available,
// archive streamed into "{}.part" as it is built.
#include <vector>

#include "build_mode/build_names.h"
#include "build_mode/build_progress.h"
#include "build_mode/build_source.h"
#include "internal_data/embedded_recipes.h"
#include "mpq/mpq_file_sink.h"
#include "mpq/mpq_writer.h"
#include "source/transfer.h"

namespace gf {
namespace {

// The destination's parent folders that do not exist yet, the deepest first.
std::vector<std::filesystem::path> missing_folders(const std::filesystem::path& dest) {
  std::vector<std::filesystem::path> missing;
  std::error_code ec;
  for (auto folder = dest.parent_path(); !folder.empty() && !std::filesystem::exists(folder, ec);
       folder = folder.parent_path()) {
    missing.push_back(folder);
    if (folder == folder.parent_path()) break;
  }
  return missing;
}

// The archive streams into "{}.part" as it is built and is renamed over the destination,
// so a failure never leaves a half-written archive under the destination's name; the
// partial file of a failed build, write or rename is removed, since nothing can resume it,
// and so are the folders made for it.
Status build_archive(const std::filesystem::path& dest, const std::string& file_name, const Recipe& recipe,
                     const MpqBlockSupplier& supplier, const MpqBuildProgress& progress) {
  const auto made_folders = missing_folders(dest);
  const auto remove_made_folders = [&] {
    std::error_code ec;  // a folder that is not empty, or cannot go, stays
    for (const auto& folder : made_folders) std::filesystem::remove(folder, ec);
  };
  auto part = PartialFile::create(dest, 0, never_cancelled(), ProgressFn{});
  if (!part) {
    remove_made_folders();
    return fail(part.error());
  }
  // The first failed write ends the build: nothing of a failed archive is kept.
  MpqFileSink sink(part->fd());
  const MpqCryptTable table;
  Status written;
  // A failed write keeps the system's text alone, while a failed build names the archive.
  if (auto built = mpq_build_streamed(table, recipe.meta, recipe.rows, supplier, progress, sink); !built)
    written = fail(sink.failure() ? built.error() : "build " + file_name + ": " + built.error());
  if (written) written = part->finish();
  if (!written) {
    part->discard();
    remove_made_folders();
  }
  return written;
}

}  // namespace

Result<bool> BuildSource::fetch_archive(const std::filesystem::path& dest, const CancelFlag& cancel,
                                        const ProgressFn& progress) const {
  const std::string file_name = archive_file_name(dest);
  const auto text = embedded_recipe_for(file_name);
  if (!text) return fail("no recipe for " + file_name);
  auto recipe = parse_recipe(*text);
  if (!recipe) return fail("recipe " + file_name + ": " + recipe.error());
  const std::string stem = archive_stem(file_name);
  std::uint64_t recipe_total = 0;
  for (const RecipeRow& row : recipe->rows) recipe_total += row.unpacked_size;

  BuildProgress bar(progress, recipe_total);
  if (auto ready = free_files_->ensure(stem + "/", cancel, bar.ensure_adapter()); !ready) return fail(ready.error());

  // From here on the build runs to its end: the writer does not look at the flag.
  const auto supplier = [&](const RecipeRow& row) { return resolve_block(row, *this, stem); };
  if (auto built = build_archive(dest, file_name, *recipe, supplier, bar.build_adapter()); !built)
    return fail(built.error());
  bar.finish();
  return false;
}

}  // namespace gf
