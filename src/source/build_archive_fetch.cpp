// The fetch of a content archive: chosen recipe, free-files archive made available,
// archive built in memory and written through "{}.part".
#include <unistd.h>

#include "internal_data/embedded_recipes.h"
#include "mpq/mpq_writer.h"
#include "source/build_names.h"
#include "source/build_progress.h"
#include "source/build_source.h"
#include "source/transfer.h"

namespace gf {
namespace {

// The archive goes to "{}.part" in one piece and is renamed over the destination, so a
// failure never leaves a half-written archive under the destination's name; the partial
// file of a failed write or rename is removed, since nothing can resume it.
Status write_archive(const std::filesystem::path& dest, std::span<const std::uint8_t> bytes) {
  auto part = PartialFile::create(dest, bytes.size(), nullptr, ProgressFn{});
  if (!part) return fail(part.error());
  Status written = part->write(bytes);
  if (written) written = part->finish();
  if (!written) ::unlink(partial_path(dest).c_str());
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
  const MpqCryptTable table;
  auto archive = mpq_build(
      table, recipe->meta, recipe->rows, [&](const RecipeRow& row) { return resolve_block(row, *this, stem); },
      bar.build_adapter());
  if (!archive) return fail("build " + file_name + ": " + archive.error());
  if (auto written = write_archive(dest, *archive); !written) return fail(written.error());
  bar.finish();
  return false;
}

}  // namespace gf
