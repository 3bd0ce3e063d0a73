/*
 * Checks the restore options, makes the job's file source from --source, --local-dir and --url,
 * and writes the summary shown before the job runs.
 */
#include "cli/restore_job.h"

#include "cli/game_check.h"
#include "cli/source_option.h"

namespace gf {

std::expected<RestoreJob, EarlyExit> restore_job_from_args(const RestoreArgs& args) {
  if (auto exit = check_game_arg(args.game)) return std::unexpected(std::move(*exit));
  // Build mode has nothing to restore from: "build" means the local folder here.
  auto source = folder_or_web_source(args.source, args.local_dir, args.url);
  // A source that cannot be made ends the command with the exit already built for it.
  if (!source) return std::unexpected(std::move(source.error()));
  return RestoreJob{.game_path = *args.game, .source = std::move(*source)};
}

std::string restore_summary(const RestoreJob& job) {
  std::string text = "Glimmerfen launcher \u2014 restore (headless)\n";
  text += "  game:   " + job.game_path + "\n";
  text += "  source: " + job.source->describe() + "\n";
  text += "\n";
  return text;
}

}  // namespace gf
