/*
 * Turns parsed apply options into an InstallJob, checking the game folder, version, file choice
 * and source in that order and stopping at the first failure with an EarlyExit. The build source
 * is created here from the client and free-files options. Local and remote sources come from
 * folder_or_web_source.
 */
#include "cli/apply_job.h"

#include <algorithm>

#include "common/text.h"
#include "cli/command_source.h"
#include "cli/game_check.h"
#include "cli/source_option.h"

namespace gf {
namespace {

constexpr std::string_view kServerVersion = "1172";

std::expected<FileSourcePtr, EarlyExit> source_from_args(const ApplyArgs& args) {
  // The source word is matched ignoring ASCII case, so "BUILD" takes this branch; any other word
  // goes to folder_or_web_source.
  if (equals_ignoring_ascii_case(args.source, "build")) {
    // A missing client folder is a usage error (code 2), while a build source that fails to start
    // gives code 1 with its reason.
    if (!args.client_335) return std::unexpected(error_exit(2, "--client-335 is required for build source\n"));
    auto source = command_build_source(BuildSourceArgs{
        .local_dir = args.local_dir,
        .url = args.url,
        .free_files_url = args.free_files_url,
        .cache_dir = free_files_cache_dir(),
        .client_335 = *args.client_335,
    });
    if (!source) return std::unexpected(error_exit(1, "could not initialize build source: " + source.error() + "\n"));
    return *source;
  }
  return folder_or_web_source(args.source, args.local_dir, args.url);
}

std::string_view on_off(bool enabled) { return enabled ? "enabled" : "disabled"; }

}  // namespace

std::vector<ModFile> choose_files(const std::vector<std::string>& items) {
  std::vector<ModFile> chosen = mod_file_catalog();
  if (items.empty()) return chosen;
  // Names are compared byte for byte, and unknown items are ignored; required entries stay
  // whatever the list says.
  std::erase_if(chosen, [&](const ModFile& file) {
    return !file.required && std::ranges::find(items, file.name) == items.end();
  });
  return chosen;
}

std::expected<InstallJob, EarlyExit> install_job_from_args(const ApplyArgs& args) {
  if (auto exit = check_game_arg(args.game)) return std::unexpected(std::move(*exit));
  // Exact comparison: "1172 " with a trailing space is refused.
  if (args.version != kServerVersion) return std::unexpected(error_exit(1, "unknown version: " + args.version + "\n"));
  std::vector<ModFile> files = choose_files(args.files);
  if (files.empty()) return std::unexpected(error_exit(1, "no files selected\n"));
  auto source = source_from_args(args);
  if (!source) return std::unexpected(std::move(source.error()));
  return InstallJob{
      .game_path = *args.game,
      .version = args.version,
      .files = std::move(files),
      .tweaks = args.tweaks,
      .server_patch = args.server_patch,
      .source = std::move(*source),
  };
}

// File names are joined with ", " in catalog order, e.g. "VanillaHelpers.dll, realmlist.wtf".
std::string apply_summary(const InstallJob& job) {
  std::string names;
  for (const ModFile& file : job.files) {
    if (!names.empty()) names += ", ";
    names += file.name;
  }
  std::string text = "Glimmerfen launcher \u2014 apply (headless)\n";
  text += "  game:    " + job.game_path + "\n";
  text += "  version: " + job.version + "\n";
  text += "  source:  " + job.source->describe() + "\n";
  text += "  files:   " + names + "\n";
  text += "  vanilla tweaks: " + std::string(on_off(job.tweaks.enabled)) + "\n";
  text += "  server patch:   " + std::string(on_off(job.server_patch)) + "\n";
  text += "\n";
  return text;
}

}  // namespace gf
