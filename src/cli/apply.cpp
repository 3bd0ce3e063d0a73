/*
 * Runs the headless apply command from raw arguments to an exit code. parse_apply_args fills
 * ApplyArgs from tables of switches and value options. install_job_from_args then checks the game
 * folder, version, file choice and source in that order. cli_apply prints the summary and hands
 * the job to the reporting runner. Each check returns an EarlyExit instead of printing, so
 * printing is left to cli_apply.
 */
#include "cli/apply.h"

#include <algorithm>
#include <array>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/job_report.h"
#include "cli/output.h"
#include "jobs/job_source.h"

namespace gf {

namespace {

// Builds a value-option handler that parses the text and writes the field only on success. On a
// bad number the field keeps its old value, and returning false makes read_args end the command
// with code 2.
template <class Field, class Parse>
std::function<bool(const std::string&)> number_into(Field& field, Parse parse) {
  // The lambda holds a reference to field, so the handler must not outlive the ApplyArgs it writes
  // into.
  return [&field, parse](const std::string& value) {
    const auto number = parse(value);
    if (number) field = *number;
    return number.has_value();
  };
}

// Splits a "--files" value on commas through cli_split_list_next, which trims each piece and skips
// blank ones, so " a.dll,,b.dll " gives two items.
std::vector<std::string> split_file_list(std::string_view value) {
  std::vector<std::string> items;
  while (auto item = cli_split_list_next(value)) items.push_back(std::move(*item));
  return items;
}

}  // namespace

// Only the master switch changes; fov, farclip and the other values keep the Tweaks defaults.
Tweaks cli_default_tweaks() {
  Tweaks tweaks;
  tweaks.enabled = false;
  return tweaks;
}

std::expected<ApplyArgs, EarlyExit> parse_apply_args(const std::vector<std::string>& args) {
  ApplyArgs a;
  Tweaks& t = a.tweaks;
  // Each switch only assigns, so later arguments win: "--vanilla-tweaks --no-vanilla-tweaks"
  // leaves tweaks off.
  const std::array switches{
      SwitchArg{"--vanilla-tweaks", set_flag(t.enabled, true)},
      SwitchArg{"--no-vanilla-tweaks", set_flag(t.enabled, false)},
      SwitchArg{"--vanilla-no-fov", set_flag(t.no_fov, true)},
      SwitchArg{"--vanilla-no-farclip", set_flag(t.no_farclip, true)},
      SwitchArg{"--vanilla-no-frilldistance", set_flag(t.no_frilldistance, true)},
      SwitchArg{"--vanilla-no-sound-in-background", set_flag(t.no_sound_in_background, true)},
      SwitchArg{"--vanilla-no-quickloot", set_flag(t.no_quickloot, true)},
      SwitchArg{"--vanilla-no-nameplatedistance", set_flag(t.no_nameplatedistance, true)},
      SwitchArg{"--vanilla-no-soundchannels", set_flag(t.no_soundchannels, true)},
      SwitchArg{"--vanilla-no-largeaddressaware", set_flag(t.no_largeaddressaware, true)},
      SwitchArg{"--vanilla-no-cameraskipfix", set_flag(t.no_cameraskipfix, true)},
      SwitchArg{"--server-patch", set_flag(a.server_patch, true)},
      SwitchArg{"--no-server-patch", set_flag(a.server_patch, false)},
  };
  // Only "--game" is marked value-required; any other value option given last with nothing after
  // it ends reading quietly and keeps its default.
  const std::array values{
      ValueArg{"--game", text_into(a.game), true},
      ValueArg{"--version", text_into(a.version)},
      ValueArg{"--files",
               [&a](const std::string& value) {
                 // A repeated "--files" replaces the earlier list rather than adding to it.
                 a.files = split_file_list(value);
                 return true;
               }},
      ValueArg{"--source", text_into(a.source)},
      ValueArg{"--local-dir", text_into(a.local_dir)},
      ValueArg{"--url", text_into(a.url)},
      ValueArg{"--free-files-url", text_into(a.free_files_url)},
      ValueArg{"--client-335", text_into(a.client_335)},
      ValueArg{"--vanilla-fov", number_into(t.fov, parse_decimal_number)},
      ValueArg{"--vanilla-farclip", number_into(t.farclip, parse_decimal_number)},
      ValueArg{"--vanilla-frilldistance", number_into(t.frilldistance, parse_decimal_number)},
      ValueArg{"--vanilla-nameplatedistance", number_into(t.nameplatedistance, parse_decimal_number)},
      ValueArg{"--vanilla-soundchannels", number_into(t.soundchannels, parse_whole_number)},
      ValueArg{"--vanilla-maxcameradistance", number_into(t.maxcameradistance, parse_decimal_number)},
  };
  // The tables hold lambdas bound to a and t, so they are used only inside this call before a is
  // returned.
  if (auto exit = read_args(args, switches, values)) return std::unexpected(std::move(*exit));
  return a;
}

namespace {

// The source word picks the mode (build, remote, else local), and the free-files cache folder is
// always passed. A failure becomes the matching exit through source_error_exit.
std::expected<FileSourcePtr, EarlyExit> source_from_args(const ApplyArgs& args) {
  auto source = make_job_source(JobKind::Install, {.mode = source_option_mode(args.source),
                                                    .local_dir = args.local_dir,
                                                    .base_url = args.url,
                                                    .build = {.free_files_url = args.free_files_url,
                                                              .free_files_cache = free_files_cache_dir(),
                                                              .client_335 = args.client_335}});
  if (!source) return std::unexpected(source_error_exit(source.error()));
  return std::move(*source);
}

std::string_view on_off(bool enabled) { return enabled ? "enabled" : "disabled"; }

}  // namespace

// An empty list keeps everything. Otherwise a non-required entry survives only when an item equals
// its name exactly, and names that match no entry are ignored.
std::vector<ModFile> choose_files(const std::vector<std::string>& items) {
  std::vector<ModFile> chosen = mod_file_catalog();
  if (items.empty()) return chosen;
  // Example: "--files nampower.dll" keeps VanillaHelpers.dll, nampower.dll and realmlist.wtf,
  // since the first and last are required.
  std::erase_if(chosen, [&](const ModFile& file) {
    return !file.required && std::ranges::find(items, file.name) == items.end();
  });
  return chosen;
}

std::expected<InstallJob, EarlyExit> install_job_from_args(const ApplyArgs& args) {
  // The order sets the exit code. A missing --game gives 2 before any version or source problem.
  // The source is built last, so none is created for a job that would be refused.
  if (auto exit = check_game_arg(args.game)) return std::unexpected(std::move(*exit));
  // Exact comparison: a different case or surrounding spaces make the version unknown.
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

std::string apply_summary(const InstallJob& job) {
  std::string names;
  for (const ModFile& file : job.files) {
    if (!names.empty()) names += ", ";
    names += file.name;
  }
  // The heading holds an em dash (U+2014) written as a UTF-8 escape.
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

// Parse errors and job-building errors both go through print_early_exit, which returns the code
// carried by the EarlyExit.
int cli_apply(const std::vector<std::string>& args) {
  const CliOutput output = stdio_output();
  auto parsed = parse_apply_args(args);
  if (!parsed) return print_early_exit(parsed.error(), output);
  auto job = install_job_from_args(*parsed);
  if (!job) return print_early_exit(job.error(), output);
  output.out(apply_summary(*job));
  // The summary has to be built before this line, because the job is moved into start_install
  // here.
  return run_reported_job(start_install(std::move(*job)), kApplyWording, output);
}

}  // namespace gf
