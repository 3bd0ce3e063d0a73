/*
 * Runs the build-mpq command from its arguments to an exit code. It checks for --recipe and
 * --original, reads the recipe, optionally indexes a 3.3.5a client, and loads and parses the whole
 * original archive in memory. It then builds the archive with cli_resolve_block supplying each
 * row's bytes through a BuildMpqContext that points at these local objects. The result is compared
 * byte for byte with the original and reported, then written atomically to the output path; a
 * mismatch still writes the file but ends with exit code 1.
 */
#include "cli/build_mpq_command.h"

#include <algorithm>
#include <system_error>

#include "cli/build_mpq_args.h"
#include "cli/build_mpq_original.h"
#include "cli/build_mpq_progress.h"
#include "cli/build_mpq_resolve.h"
#include "cli/build_mpq_run.h"
#include "cli/usage_text.h"
#include "common/file_write.h"
#include "mpq/mpq_writer.h"
#include "mpq/recipe.h"
#include "source/client335_index.h"

namespace gf {
namespace {

Result<Recipe> read_recipe(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return fail("could not read " + path_display(path) + ": " + bytes.error());
  const std::string text(bytes->begin(), bytes->end());
  // Validity is tested by converting lossily and comparing: any byte that had to be replaced makes
  // the two strings differ.
  if (lossy_utf8(text) != text) return fail("could not read " + path_display(path) + ": stream did not contain valid UTF-8");
  return parse_recipe(text);
}

std::string summary(const BuildMpqArgs& args, const Recipe& recipe) {
  std::string s = "Glimmerfen launcher \xe2\x80\x94 build-mpq\n";
  s += "  recipe:   " + path_display(*args.recipe) + "\n";
  if (args.client_335) s += "  client-335: " + path_display(*args.client_335) + "\n";
  s += "  original: " + path_display(*args.original) + "\n";
  s += "  meta:     " + recipe_meta_summary(recipe.meta) + "\n";
  s += "  blocks:   " + std::to_string(recipe.rows.size()) + "\n\n";
  return s;
}

}  // namespace

int run_build_mpq(const std::vector<std::string>& arg_list, const CliOutput& output) {
  auto parsed = parse_build_mpq_args(arg_list);
  if (!parsed) return print_early_exit(parsed.error(), output);
  const BuildMpqArgs& args = *parsed;
  // Every error goes out through print_early_exit and returns its code: 2 for a usage error, 1 for
  // a failure of the work itself.
  auto error = [&](int code, const std::string& text) { return print_early_exit(error_exit(code, text), output); };
  if (!args.recipe) return error(2, "--recipe is required\n\n" + std::string(kUsageText) + "\n");
  if (!args.original) return error(2, "--original is required\n\n" + std::string(kUsageText) + "\n");

  const std::filesystem::path recipe_path = *args.recipe;
  // Without --out, e.g. --recipe dir/sound.txt, the output is sound.MPQ in the working folder, not
  // in dir.
  const std::filesystem::path out_path = args.out ? std::filesystem::path(*args.out) : default_output_name(recipe_path);

  auto recipe = read_recipe(recipe_path);
  if (!recipe) return error(1, "could not parse recipe: " + recipe.error() + "\n");

  // One crypt table serves both the parse of the original and the build; the context keeps a
  // pointer to it, so it has to outlive mpq_build.
  const MpqCryptTable table;
  std::optional<Client335Index> client_index;
  if (args.client_335) {
    auto index = Client335Index::build(*args.client_335);
    if (!index) return error(1, "could not index 3.3.5a client: " + index.error() + "\n");
    client_index.emplace(std::move(*index));
  }

  auto original_bytes = read_file_bytes(*args.original);
  if (!original_bytes) return error(1, "could not read original MPQ: " + original_bytes.error() + "\n");
  auto original = parse_original_archive(std::move(*original_bytes), table);
  if (!original) return error(1, "could not parse original MPQ: " + original.error() + "\n");

  // The summary is printed only after every input has been read, so an early error is never
  // preceded by a partial header.
  output.out(summary(args, *recipe));

  BuildMpqContext context;
  if (client_index)
    context.client_335_read = [&](const std::string& path, const std::string& archive_stem) {
      return client_index->read(path, archive_stem);
    };
  context.original = &*original;
  context.table = &table;
  if (args.free_dir) context.free_dir = *args.free_dir;
  if (args.wotlk_dir) context.wotlk_dir = *args.wotlk_dir;
  context.recipe_stem = recipe_stem(recipe_path).value_or("");

  auto built = mpq_build(
      table, recipe->meta, recipe->rows, [&](const RecipeRow& row) { return cli_resolve_block(context, row); },
      [&](std::uint64_t done, std::uint64_t total) { print_packing_progress(output, done, total); });
  if (!built) return error(1, "\nbuild failed: " + built.error() + "\n");

  // An archive of a different length compares false; the comparison comes before any write, so the
  // report line is printed first.
  const bool identical = std::ranges::equal(*built, original->bytes);
  output.out("\n  built:    " + path_display(out_path) + " (" + std::to_string(built->size()) +
             " bytes, byte-identical to original: " + (identical ? "true" : "false") + ")\n");

  // A failure to create folders or to write comes after the built line has already been printed.
  if (const auto parent = out_path.parent_path(); !parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return error(1, "could not create output directory: " + ec.message() + "\n");
  }
  if (auto written = write_file_atomic(out_path, std::span<const std::uint8_t>(*built)); !written)
    return error(1, "could not write output: " + written.error() + "\n");

  // The mismatch is checked only after writing, so a differing rebuild is still left at the output
  // path.
  if (!identical) return error(1, "WARNING: rebuilt MPQ is NOT byte-identical to the original.\n");
  return 0;
}

int cli_build_mpq(const std::vector<std::string>& args) { return run_build_mpq(args, stdio_output()); }

}  // namespace gf
