#pragma once
// The argument grammar that "apply" and "restore" share, read left to right:
// switches, options that take the next argument verbatim, help, and unknown
// arguments. Each command describes its options as a table of these records.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_output.h"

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

}  // namespace gf
