#pragma once
// What the commands share in reading their arguments: the grammar (switches, options that take
// the next argument verbatim, help, unknown arguments; each command describes its options as a
// table of these records), the two number forms, the "--files" list, and the checks of
// "--game" and "--source".
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/output.h"
#include "config/config.h"
#include "jobs/job_source.h"

namespace gf {

struct SwitchArg {
  std::string_view name;
  std::function<void()> apply;
};

struct ValueArg {
  std::string_view name;
  // Takes the value; false when the value does not parse (number options).
  std::function<bool(const std::string& value)> take;
  // As the last argument: an error when set, otherwise reading just ends there.
  bool value_required = false;
};

// Table helpers: store the value verbatim, or set a switch's flag to `to`.
template <class Field>  // std::string or std::optional<std::string>
std::function<bool(const std::string&)> text_into(Field& field) {
  return [&field](const std::string& value) {
    field = value;
    return true;
  };
}
std::function<void()> set_flag(bool& flag, bool to);

// Applies the arguments to the tables. Nothing when every argument was taken
// (or reading ended at a trailing value option), else how the command ends:
// help, an unknown argument, a missing required value or a bad number.
std::optional<EarlyExit> read_args(const std::vector<std::string>& args, std::span<const SwitchArg> switches,
                                   std::span<const ValueArg> values);

// An optional sign, decimal digits with at most one point (at least one digit),
// an optional exponent; or inf, infinity, nan in any letter case with an
// optional sign. Converted to the nearest float.
std::optional<float> parse_decimal_number(std::string_view text);

// An optional sign and one or more decimal digits that fit a signed 32-bit integer.
std::optional<std::int32_t> parse_whole_number(std::string_view text);

// The next item of a comma-separated list, trimmed of Unicode white space at
// both ends; pieces that are empty after trimming are skipped. `rest` is
// advanced past the item; nothing once the list is used up.
std::optional<std::string> cli_split_list_next(std::string_view& rest);

// Nothing when the folder is valid; else the error and its exit code.
std::optional<EarlyExit> check_game_arg(const std::optional<std::string>& game);

// The mode that "--source" names: "build" or "remote" in any ASCII letter case, every other
// word the local folder.
SourceMode source_option_mode(std::string_view source_option);

// How the command ends when the job's source cannot be made: 2 without a 3.3.5a client in
// build mode, else 1 with the source's text.
EarlyExit source_error_exit(const JobSourceError& error);

}  // namespace gf
