#pragma once
// Where the commands print: standard output for summaries and progress, standard error for
// every error; how a command ends before any job starts; and the usage text. Tests capture the
// two streams as text.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace gf {

struct CliOutput {
  std::function<void(std::string_view)> out;
  std::function<void(std::string_view)> err;
};

// Writes each text at once (flushed) to the process's two streams.
CliOutput stdio_output();

// How a command ends before any job starts: the text for one stream and the exit code.
struct EarlyExit {
  int code = 0;
  bool to_stderr = false;
  std::string text;
  bool operator==(const EarlyExit&) const = default;
};

// Prints the early exit's text and gives its code.
int print_early_exit(const EarlyExit& exit, const CliOutput& output);

// "-h" / "--help": the usage text and one more line feed on standard output, code 0.
EarlyExit help_exit();
// An error line (or lines) on standard error with the given code.
EarlyExit error_exit(int code, std::string text);

// "\r    {label}: {percent}% ({done}/{total})   ", sizes for people: a line that the next one
// overwrites. The percentage has `decimals` places and stops at 100; a total of 0 counts as 1.
std::string progress_line(std::string_view label, std::uint64_t done, std::uint64_t total, int decimals);

// The command line's whole vocabulary, printed on request and after argument errors; every
// line ends with a line feed.
extern const std::string_view kUsageText;

}  // namespace gf
