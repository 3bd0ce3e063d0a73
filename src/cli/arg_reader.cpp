/*
 * Reads a command's arguments against its switch and value tables in one left-to-right pass. Each
 * match is applied as it is read, and the first reason to end the command is returned.
 */
#include "cli/arg_reader.h"

#include <algorithm>

#include "cli/usage_text.h"

namespace gf {
namespace {

template <class Arg>
const Arg* find_arg(std::span<const Arg> table, std::string_view name) {
  // The match is exact and case-sensitive, and the first row with that name wins.
  const auto it = std::ranges::find(table, name, &Arg::name);
  return it == table.end() ? nullptr : &*it;
}

}  // namespace

std::function<void()> set_flag(bool& flag, bool to) {
  return [&flag, to] { flag = to; };
}

std::optional<EarlyExit> read_args(const std::vector<std::string>& args, std::span<const SwitchArg> switches,
                                   std::span<const ValueArg> values) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (const SwitchArg* sw = find_arg(switches, arg)) {
      sw->apply();
      continue;
    }
    if (const ValueArg* option = find_arg(values, arg)) {
      // A value option as the last argument: a required one fails with code 2, while any other
      // ends reading with no error and keeps its default.
      if (i + 1 == args.size()) {
        if (option->value_required) return error_exit(2, arg + " requires a value\n");
        return std::nullopt;
      }
      // The next argument is taken as the value even if it looks like an option.
      const std::string& value = args[++i];
      if (!option->take(value)) return error_exit(2, "invalid value for " + arg + ": " + value + "\n");
      continue;
    }
    // Help is checked only after the tables, and any arguments before it have already been
    // applied.
    if (arg == "-h" || arg == "--help") return help_exit();
    return error_exit(2, "unknown argument: " + arg + "\n\n" + std::string(kUsageText) + "\n");
  }
  return std::nullopt;
}

}  // namespace gf
