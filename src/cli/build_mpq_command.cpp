#include "cli/build_mpq_command.h"

#include <malloc.h>

#include <algorithm>
#include <system_error>

#include "cli/build_mpq_args.h"
#include "cli/build_mpq_original.h"
#include "cli/build_mpq_progress.h"
#include "cli/build_mpq_resolve.h"
#include "cli/build_mpq_run.h"
#include "cli/usage_text.h"
#include "common/file_write.h"
#include "mpq/mpq_compare_sink.h"
#include "mpq/mpq_file_sink.h"
#include "mpq/mpq_writer.h"
#include "mpq/recipe.h"
#include "source/client335_index.h"

namespace gf {
namespace {

Result<Recipe> read_recipe(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return fail("could not read " + path_display(path) + ": " + bytes.error());
  const std::string text(bytes->begin(), bytes->end());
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

// A build passes every block through buffers of a few MiB that are freed as soon as the
// block is written. By default the C library hands such memory back to the system and asks
// for it again for the next block, and every page is faulted in afresh (half of the
// command's system time); keeping it costs nothing the peak does not already hold.
void keep_freed_buffers() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

// Takes a streamed archive and keeps nothing of it.
class DiscardingSink final : public MpqArchiveSink {
 public:
  Status write(std::uint64_t, std::span<const std::span<const std::uint8_t>>) override { return {}; }
};

}  // namespace

int run_build_mpq(const std::vector<std::string>& arg_list, const CliOutput& output) {
  auto parsed = parse_build_mpq_args(arg_list);
  if (!parsed) return print_early_exit(parsed.error(), output);
  const BuildMpqArgs& args = *parsed;
  auto error = [&](int code, const std::string& text) { return print_early_exit(error_exit(code, text), output); };
  if (!args.recipe) return error(2, "--recipe is required\n\n" + std::string(kUsageText) + "\n");
  if (!args.original) return error(2, "--original is required\n\n" + std::string(kUsageText) + "\n");

  const std::filesystem::path recipe_path = *args.recipe;
  const std::filesystem::path out_path = args.out ? std::filesystem::path(*args.out) : default_output_name(recipe_path);

  auto recipe = read_recipe(recipe_path);
  if (!recipe) return error(1, "could not parse recipe: " + recipe.error() + "\n");

  const MpqCryptTable table;
  std::optional<Client335Index> client_index;
  if (args.client_335) {
    auto index = Client335Index::build(*args.client_335);
    if (!index) return error(1, "could not index 3.3.5a client: " + index.error() + "\n");
    client_index.emplace(std::move(*index));
  }

  auto original_file = open_original_file(*args.original);
  if (!original_file) return error(1, "could not read original MPQ: " + original_file.error() + "\n");
  auto original = parse_original_archive(std::move(*original_file), table);
  if (!original) return error(1, "could not parse original MPQ: " + original.error() + "\n");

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

  keep_freed_buffers();
  // The archive streams into a temporary file beside the output while it is compared with
  // the original; the output is replaced only by a build that ran to its end. When the
  // output cannot be written at all, the build and the comparison still run (into nothing),
  // so that their messages come before the output's error, as always.
  std::optional<std::string> build_error;
  bool identical = false;
  const auto build_into = [&](MpqArchiveSink& out) -> Status {
    MpqComparingSink compared(out, original->file.fd());
    auto built = mpq_build_streamed(
        table, recipe->meta, recipe->rows, [&](const RecipeRow& row) { return cli_resolve_block(context, row); },
        [&](std::uint64_t done, std::uint64_t total) { print_packing_progress(output, done, total); }, compared);
    if (!built) {
      build_error = built.error();
      return fail(built.error());
    }
    identical = compared.identical(*built);
    output.out("\n  built:    " + path_display(out_path) + " (" + std::to_string(*built) +
               " bytes, byte-identical to original: " + (identical ? "true" : "false") + ")\n");
    return {};
  };
  const auto build_into_nothing = [&] {
    DiscardingSink nothing;
    (void)build_into(nothing);
  };
  if (const auto parent = out_path.parent_path(); !parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) {
      build_into_nothing();
      if (build_error) return error(1, "\nbuild failed: " + *build_error + "\n");
      return error(1, "could not create output directory: " + ec.message() + "\n");
    }
  }
  bool started = false;
  const auto written = write_file_atomic(out_path, [&](int fd) {
    started = true;
    MpqFileSink file(fd);
    return build_into(file);
  });
  if (!started) build_into_nothing();
  if (build_error) return error(1, "\nbuild failed: " + *build_error + "\n");
  if (!written) return error(1, "could not write output: " + written.error() + "\n");

  if (!identical) return error(1, "WARNING: rebuilt MPQ is NOT byte-identical to the original.\n");
  return 0;
}

int cli_build_mpq(const std::vector<std::string>& args) { return run_build_mpq(args, stdio_output()); }

}  // namespace gf
