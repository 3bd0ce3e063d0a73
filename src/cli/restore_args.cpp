/*
 * Reads the restore options into RestoreArgs; an option left out keeps its default, and any
 * EarlyExit that read_args yields is returned in place of the options.
 */
#include "cli/restore_args.h"

#include <array>

#include "cli/arg_reader.h"

namespace gf {

std::expected<RestoreArgs, EarlyExit> parse_restore_args(const std::vector<std::string>& args) {
  RestoreArgs a;
  const std::array values{
      ValueArg{"--game", text_into(a.game), true},
      ValueArg{"--source", text_into(a.source)},
      ValueArg{"--local-dir", text_into(a.local_dir)},
      ValueArg{"--url", text_into(a.url)},
  };
  if (auto exit = read_args(args, {}, values)) return std::unexpected(std::move(*exit));
  return a;
}

}  // namespace gf
