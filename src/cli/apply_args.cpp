/*
 * Parses the apply command's arguments into ApplyArgs by describing each option as a table row and
 * letting read_args walk them left to right. Switches set booleans, text options store the next
 * argument unchanged, and number options parse it first. Every handler writes straight into the
 * ApplyArgs being built.
 */
#include "cli/apply_args.h"

#include <array>

#include "cli/arg_reader.h"
#include "cli/number_text.h"
#include "cli/split_list.h"

namespace gf {
namespace {

// Wraps a parser that returns an optional number. On failure the field keeps its old value, and
// false makes read_args stop with an invalid-value error.
template <class Field, class Parse>
std::function<bool(const std::string&)> number_into(Field& field, Parse parse) {
  // The field is captured by reference and the parser by value, so the handler is valid only while
  // the ApplyArgs it points into lives.
  return [&field, parse](const std::string& value) {
    const auto number = parse(value);
    if (number) field = *number;
    return number.has_value();
  };
}

// Blank pieces are dropped, so "a.dll, ,b.dll" yields two names and "," yields an empty list,
// which choose_files reads as every file.
std::vector<std::string> split_file_list(std::string_view value) {
  std::vector<std::string> items;
  while (auto item = cli_split_list_next(value)) items.push_back(std::move(*item));
  return items;
}

}  // namespace

// Only enabled is changed; every other tweak value stays at the Tweaks default until an option
// overrides it.
Tweaks cli_default_tweaks() {
  Tweaks tweaks;
  tweaks.enabled = false;
  return tweaks;
}

std::expected<ApplyArgs, EarlyExit> parse_apply_args(const std::vector<std::string>& args) {
  ApplyArgs a;
  Tweaks& t = a.tweaks;
  // When both forms of a switch appear, the last one read decides, because each one just assigns.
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
  // Sound channels are read as a whole number; the other numbers accept decimals, exponents, inf
  // and nan.
  const std::array values{
      ValueArg{"--game", text_into(a.game), true},
      ValueArg{"--version", text_into(a.version)},
      ValueArg{"--files",
               [&a](const std::string& value) {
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
  // The handlers refer into a, so a must stay alive through read_args; it is returned by value
  // afterwards.
  if (auto exit = read_args(args, switches, values)) return std::unexpected(std::move(*exit));
  return a;
}

}  // namespace gf
