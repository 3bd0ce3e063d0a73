/*
 * Runs the headless restore command: the raw options are read into RestoreArgs, checked and turned
 * into a RestoreJob with its file source, summarized and then run to its end. Each step yields its
 * value or an EarlyExit; the first EarlyExit is printed and its code returned, so no later step
 * sees bad input.
 */
#include "cli/restore.h"

#include <array>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/job_report.h"
#include "cli/output.h"
#include "jobs/job_source.h"

namespace gf {

std::expected<RestoreArgs, EarlyExit> parse_restore_args(const std::vector<std::string>& args) {
  RestoreArgs a;
  // Each option writes its value straight into a field of a, so an option that is not given keeps
  // its RestoreArgs default.
  const std::array values{
      ValueArg{"--game", text_into(a.game), true},
      ValueArg{"--source", text_into(a.source)},
      ValueArg{"--local-dir", text_into(a.local_dir)},
      ValueArg{"--url", text_into(a.url)},
  };
  if (auto exit = read_args(args, {}, values)) return std::unexpected(std::move(*exit));
  return a;
}

std::expected<RestoreJob, EarlyExit> restore_job_from_args(const RestoreArgs& args) {
  // The game is checked before any source is made; the job below reads *args.game only after this
  // check passes.
  if (auto exit = check_game_arg(args.game)) return std::unexpected(std::move(*exit));
  auto source = make_job_source(JobKind::Restore, {.mode = source_option_mode(args.source),
                                                    .local_dir = args.local_dir,
                                                    .base_url = args.url,
                                                    .build = {}});
  if (!source) return std::unexpected(source_error_exit(source.error()));
  return RestoreJob{.game_path = *args.game, .source = std::move(*source)};
}

std::string restore_summary(const RestoreJob& job) {
  std::string text = "Glimmerfen launcher \u2014 restore (headless)\n";
  text += "  game:   " + job.game_path + "\n";
  text += "  source: " + job.source->describe() + "\n";
  text += "\n";
  return text;
}

int cli_restore(const std::vector<std::string>& args) {
  const CliOutput output = stdio_output();
  auto parsed = parse_restore_args(args);
  if (!parsed) return print_early_exit(parsed.error(), output);
  auto job = restore_job_from_args(*parsed);
  if (!job) return print_early_exit(job.error(), output);
  output.out(restore_summary(*job));
  return run_reported_job(start_restore(std::move(*job)), kRestoreWording, output);
}

}  // namespace gf
