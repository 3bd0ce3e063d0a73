#include "cli/build_mpq_args.h"

#include <array>

#include "cli/arg_reader.h"
#include "common/text.h"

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

}  // namespace gf
