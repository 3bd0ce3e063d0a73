/*
 * Collects the command-line helpers the commands share: the table-driven argument reader, strict
 * number parsers, the comma-list splitter, the game folder check turned into an exit, and the
 * mapping from the source option and source errors to modes and exits. Number parsing checks the
 * whole text itself before handing it to the C library, so only plain signed decimals, inf,
 * infinity and nan are taken.
 */
#include "cli/arguments.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

#include "catalog/catalog.h"
#include "cli/output.h"
#include "common/text.h"

namespace gf {

namespace {

template <class Arg>
const Arg* find_arg(std::span<const Arg> table, std::string_view name) {
  const auto it = std::ranges::find(table, name, &Arg::name);
  return it == table.end() ? nullptr : &*it;
}

}  // namespace

std::function<void()> set_flag(bool& flag, bool to) {
  return [&flag, to] { flag = to; };
}

// Arguments match only as whole words; there is no "--name=value" form, so such text falls through
// to unknown argument.
std::optional<EarlyExit> read_args(const std::vector<std::string>& args, std::span<const SwitchArg> switches,
                                   std::span<const ValueArg> values) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (const SwitchArg* sw = find_arg(switches, arg)) {
      sw->apply();
      continue;
    }
    if (const ValueArg* option = find_arg(values, arg)) {
      if (i + 1 == args.size()) {
        if (option->value_required) return error_exit(2, arg + " requires a value\n");
        return std::nullopt;
      }
      // Example: "--url --game" stores "--game" as the url, and reading goes on after it.
      const std::string& value = args[++i];
      if (!option->take(value)) return error_exit(2, "invalid value for " + arg + ": " + value + "\n");
      continue;
    }
    if (arg == "-h" || arg == "--help") return help_exit();
    // The usage text follows the error, separated by a blank line.
    return error_exit(2, "unknown argument: " + arg + "\n\n" + std::string(kUsageText) + "\n");
  }
  return std::nullopt;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Removes one leading sign only, so "+-5" leaves "-5", which the digit checks then reject.
std::string_view without_sign(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  return text;
}

bool is_special_word(std::string_view unsigned_text) {
  return equals_ignoring_ascii_case(unsigned_text, "inf") || equals_ignoring_ascii_case(unsigned_text, "infinity") ||
         equals_ignoring_ascii_case(unsigned_text, "nan");
}

// Digits with at most one point among them, then an optional exponent.
bool is_plain_decimal(std::string_view text) {
  // Accepts "1.", ".5", "1e5" and "2.5E-3"; rejects ".", "e5", "1e" and "1.2.3", where the loop
  // stops at the second point and it is not an exponent mark.
  std::size_t i = 0;
  std::size_t digits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (is_digit(text[i])) {
      ++digits;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (i == text.size()) return true;
  if (text[i] != 'e' && text[i] != 'E') return false;
  const std::string_view exponent = without_sign(text.substr(i + 1));
  if (exponent.empty()) return false;
  for (char c : exponent) {
    if (!is_digit(c)) return false;
  }
  return true;
}

}  // namespace

std::optional<float> parse_decimal_number(std::string_view text) {
  const std::string_view unsigned_text = without_sign(text);
  // The sign is stripped for the check but kept in the text parsed below, so "-2.5" gives -2.5 and
  // "-inf" gives negative infinity.
  if (!is_special_word(unsigned_text) && !is_plain_decimal(unsigned_text)) return std::nullopt;
  // The text is known to be well formed here, so strtof's wider grammar
  // (hexadecimal, "nan(...)", leading spaces) never comes into play. It rounds
  // to nearest and gives infinity or zero past the float range.
  const std::string terminated(text);
  return std::strtof(terminated.c_str(), nullptr);
}

std::optional<std::int32_t> parse_whole_number(std::string_view text) {
  // A '+' is dropped and a '-' kept, so "+42" parses "42" and "-42" parses "-42". A lone sign
  // leaves no digits and fails.
  const bool negative = !text.empty() && text.front() == '-';
  const std::string_view digits = without_sign(text);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (!is_digit(c)) return std::nullopt;
  }
  // from_chars takes a leading '-' but not '+'.
  const std::string_view number = negative ? text : digits;
  std::int32_t value = 0;
  // Values outside int32, such as "3000000000", fail through from_chars's out-of-range error.
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc{} || end != number.data() + number.size()) return std::nullopt;
  return value;
}

// Consumes rest up to and including the next comma and returns the first non-blank piece, leaving
// rest after it. Example: " a , ,b" gives "a", then skips the blank piece and gives "b", then
// nothing.
std::optional<std::string> cli_split_list_next(std::string_view& rest) {
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string_view piece = trim_unicode_space(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    if (!piece.empty()) return std::string(piece);
  }
  return std::nullopt;
}

namespace {

// The switch has no default, so every enumerator is listed, and Valid falls through to the shared
// return.
std::string_view status_text(GameFolderStatus status) {
  switch (status) {
    case GameFolderStatus::NotAFolder:
      return "path is not an existing folder";
    case GameFolderStatus::MissingWowExe:
      return "WoW.exe not found in the game folder";
    case GameFolderStatus::MissingData:
      return "Data/ folder not found in the game folder";
    case GameFolderStatus::Valid:
      break;
  }
  return "valid";
}

}  // namespace

std::optional<EarlyExit> check_game_arg(const std::optional<std::string>& game) {
  // A missing --game is a usage error (code 2) and brings the usage text. A folder that fails the
  // check gives code 1 with its reason.
  if (!game) return error_exit(2, "--game is required\n\n" + std::string(kUsageText) + "\n");
  const GameFolderStatus status = check_game_folder(*game);
  if (status != GameFolderStatus::Valid) {
    return error_exit(1, "invalid game folder: " + std::string(status_text(status)) + "\n");
  }
  return std::nullopt;
}

// Any word other than build or remote, a misspelling included, selects the local folder.
SourceMode source_option_mode(std::string_view source_option) {
  if (equals_ignoring_ascii_case(source_option, "build")) return SourceMode::Build;
  if (equals_ignoring_ascii_case(source_option, "remote")) return SourceMode::Remote;
  return SourceMode::Local;
}

// NoClient is a usage error (code 2). Build and other source failures give code 1 and carry the
// error text.
EarlyExit source_error_exit(const JobSourceError& error) {
  switch (error.kind) {
    case JobSourceError::Kind::NoClient:
      return error_exit(2, "--client-335 is required for build source\n");
    case JobSourceError::Kind::BuildSource:
      return error_exit(1, "could not initialize build source: " + error.text + "\n");
    case JobSourceError::Kind::Source:
      break;
  }
  return error_exit(1, "could not initialize source: " + error.text + "\n");
}

}  // namespace gf
