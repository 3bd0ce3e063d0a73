#include "cli/build_mpq.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>

#include <array>
#include <system_error>

#include "build_mode/client335_index.h"
#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "common/errno_text.h"
#include "common/file_write.h"
#include "common/regular_file.h"
#include "common/text.h"
#include "common/unique_fd.h"
#include "mpq/mpq_compare_sink.h"
#include "mpq/mpq_file_sink.h"
#include "mpq/mpq_reader.h"
#include "mpq/mpq_writer.h"
#include "mpq/recipe.h"

namespace gf {

namespace {

// The last named component, skipping empty and "." components as a trailing
// slash or "/." would give; a path ending in ".." or a root has none.
std::optional<std::filesystem::path> file_name_of(const std::filesystem::path& path) {
  std::optional<std::filesystem::path> last;
  for (const auto& part : path.relative_path()) {
    if (part.empty() || part == ".") continue;
    last = part;
  }
  if (!last || *last == "..") return std::nullopt;
  return last;
}

}  // namespace

std::expected<BuildMpqArgs, EarlyExit> parse_build_mpq_args(const std::vector<std::string>& args) {
  BuildMpqArgs a;
  const std::array values{
      ValueArg{"--recipe", text_into(a.recipe), true},
      ValueArg{"--out", text_into(a.out)},
      ValueArg{"--free-dir", text_into(a.free_dir)},
      ValueArg{"--wotlk-dir", text_into(a.wotlk_dir)},
      ValueArg{"--original", text_into(a.original)},
      ValueArg{"--client-335", text_into(a.client_335)},
  };
  if (auto exit = read_args(args, {}, values)) return std::unexpected(std::move(*exit));
  return a;
}

std::optional<std::string> recipe_stem(const std::filesystem::path& recipe) {
  const auto name = file_name_of(recipe);
  if (!name) return std::nullopt;
  const std::string& raw = name->native();
  const auto dot = raw.rfind('.');
  const std::string stem = (dot == std::string::npos || dot == 0) ? raw : raw.substr(0, dot);
  return lossy_utf8(stem);
}

std::filesystem::path default_output_name(const std::filesystem::path& recipe) {
  const std::string stem = recipe_stem(recipe).value_or("output");
  // The sound archive keeps the upper-case extension of the game's own file.
  if (equals_ignoring_ascii_case(stem, "sound")) return "sound.MPQ";
  return stem + ".mpq";
}

std::string packing_progress_line(std::uint64_t done, std::uint64_t total) {
  return progress_line("packing", done, total, 0);
}

void print_packing_progress(const CliOutput& output, std::uint64_t done, std::uint64_t total) {
  output.out(packing_progress_line(done, total));
}

namespace {

Result<Recipe> read_recipe(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return fail("could not read " + path_display(path) + ": " + bytes.error());
  const std::string text(bytes->begin(), bytes->end());
  if (!is_valid_utf8(text)) return fail("could not read " + path_display(path) + ": stream did not contain valid UTF-8");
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

// The file can be opened and read (a folder cannot be read as a file).
Status check_readable(const std::filesystem::path& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return fail(errno_text(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(errno_text(errno));
  if (S_ISDIR(st.st_mode)) return fail(errno_text(EISDIR));
  return {};
}

// The output's folder made and the file that takes the archive opened; the error is the
// whole line for the user.
Result<AtomicFile> open_output(const std::filesystem::path& out_path) {
  if (const auto parent = out_path.parent_path(); !parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return fail("could not create output directory: " + ec.message() + "\n");
  }
  auto file = AtomicFile::open(out_path);
  if (!file) return fail("could not write output: " + file.error() + "\n");
  return file;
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
  // The build compares against the original while the output is written, and a rebuild that
  // differs is written all the same: an output that is the original (a link to it, or the
  // default name where the original lies) would leave no original behind.
  if (is_same_file(out_path, *args.original))
    return error(2, "output " + path_display(out_path) + " is the original MPQ " + path_display(*args.original) +
                        " itself; name another with --out\n");

  auto recipe = read_recipe(recipe_path);
  if (!recipe) return error(1, "could not parse recipe: " + recipe.error() + "\n");

  const MpqCryptTable table;
  std::optional<Client335Index> client_index;
  if (args.client_335) {
    auto index = Client335Index::build(*args.client_335);
    if (!index) return error(1, "could not index 3.3.5a client: " + index.error() + "\n");
    client_index.emplace(std::move(*index));
  }

  // The original is read where the build needs it and compared as the archive streams,
  // never held whole.
  if (auto readable = check_readable(*args.original); !readable)
    return error(1, "could not read original MPQ: " + readable.error() + "\n");
  auto original = mpq_open_blocks(*args.original);
  if (!original) return error(1, "could not parse original MPQ: " + original.error() + "\n");

  output.out(summary(args, *recipe));

  BuildMpqContext context;
  if (client_index)
    context.client_335_read = [&](const std::string& path, const std::string& archive_stem, std::uint64_t largest) {
      return client_index->read(path, archive_stem, largest);
    };
  context.original = &*original;
  if (args.free_dir) context.free_dir = *args.free_dir;
  if (args.wotlk_dir) context.wotlk_dir = *args.wotlk_dir;
  context.recipe_stem = recipe_stem(recipe_path).value_or("");

  keep_freed_buffers();
  // The output is settled first; the archive then streams into it (a temporary file beside
  // it, put in its place only after a build that ran to its end) while it is compared with
  // the original. An output that cannot be opened, or a write that fails on the way (a full
  // disk), leaves the build and the comparison to run to their end, into nothing, so that
  // their messages come before the output's error.
  auto out_file = open_output(out_path);
  DiscardingSink nothing;
  std::optional<MpqFileSink> file;
  if (out_file) file.emplace(out_file->fd(), MpqFileSink::AfterFailure::TakeTheRest);
  MpqComparingSink compared(file ? static_cast<MpqArchiveSink&>(*file) : nothing, original->file.get());
  const auto built = mpq_build_streamed(
      table, recipe->meta, recipe->rows, [&](const RecipeRow& row) { return cli_resolve_block(context, row); },
      [&](std::uint64_t done, std::uint64_t total) { print_packing_progress(output, done, total); }, compared);
  if (!built) return error(1, "\nbuild failed: " + built.error() + "\n");
  const bool identical = compared.identical(*built);
  output.out("\n  built:    " + path_display(out_path) + " (" + std::to_string(*built) +
             " bytes, byte-identical to original: " + (identical ? "true" : "false") + ")\n");

  if (!out_file) return error(1, out_file.error());
  const Status written = file->failure() ? fail(*file->failure()) : out_file->commit();
  if (!written) return error(1, "could not write output: " + written.error() + "\n");
  if (!identical) return error(1, "WARNING: rebuilt MPQ is NOT byte-identical to the original.\n");
  return 0;
}

int cli_build_mpq(const std::vector<std::string>& args) { return run_build_mpq(args, stdio_output()); }

}  // namespace gf
