#pragma once
// The "build-mpq" command's parts: its options and the names derived from the recipe's path,
// the packing progress line, and the block supplier that finds each recipe row's bytes.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/output.h"
#include "common/result.h"
#include "mpq/mpq_reader.h"
#include "mpq/recipe.h"

namespace gf {

struct BuildMpqArgs {
  std::optional<std::string> recipe;
  std::optional<std::string> out;
  std::optional<std::string> free_dir;
  std::optional<std::string> wotlk_dir;
  std::optional<std::string> original;
  std::optional<std::string> client_335;
};

// The options as given, or how the command ends at once: help, an unknown
// argument or a missing "--recipe" value. Required options are not checked here.
std::expected<BuildMpqArgs, EarlyExit> parse_build_mpq_args(const std::vector<std::string>& args);

// The stem of the recipe's file name (the part before its last '.', unless
// that '.' leads the name); absent when the path has no file name.
std::optional<std::string> recipe_stem(const std::filesystem::path& recipe);

// Where the rebuilt archive goes without "--out": a name in the working folder.
std::filesystem::path default_output_name(const std::filesystem::path& recipe);

// The existing path under `root` whose components match the '/'-separated
// `relative` ignoring ASCII letter case (first match in listing order per
// component), or nothing. An empty `relative` gives `root` itself.
std::optional<std::filesystem::path> find_path_case_insensitive(const std::filesystem::path& root,
                                                                std::string_view relative);

// "\r    packing: {percent}% ({done}/{total})   ", sizes for people.
std::string packing_progress_line(std::uint64_t done, std::uint64_t total);

// Writes the line to the output's standard stream, without a line feed.
void print_packing_progress(const CliOutput& output, std::uint64_t done, std::uint64_t total);

// The unpacked file of block `block_index` of the original archive; `name` is the file's
// '\'-separated name in the archive, which gives its encryption key. A block that declares
// more than `largest` bytes is refused unread, like a damaged one.
Result<std::vector<std::uint8_t>> internal_block(const MpqArchive* original, std::uint64_t block_index,
                                                 std::string_view name, std::uint64_t largest);

struct BuildMpqContext {
  // Reads a '\'-separated path from the indexed 3.3.5a client ("--client-335"),
  // trying first the archive that the source names and passing over copies longer than
  // `largest` bytes; empty without one.
  std::function<std::optional<std::vector<std::uint8_t>>(const std::string& path, const std::string& archive_stem,
                                                         std::uint64_t largest)>
      client_335_read;
  const MpqArchive* original = nullptr;  // opened from its file, read where a block needs it
  std::optional<std::filesystem::path> free_dir;
  std::optional<std::filesystem::path> wotlk_dir;
  // The tree of "free:" sources that name none.
  std::string recipe_stem;
};

// The row's bytes. A client copy or an original block that declares more than the row's
// unpacked size is not read; any other length is left for the writer to check.
Result<std::vector<std::uint8_t>> cli_resolve_block(const BuildMpqContext& context, const RecipeRow& row);

}  // namespace gf
