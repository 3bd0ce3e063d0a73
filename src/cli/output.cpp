/*
 * Writes command-line text to the process streams, prints early exits on their stream and formats
 * the overwriting progress line.
 */
#include "cli/output.h"

#include <algorithm>
#include <cstdio>

#include "catalog/catalog.h"

namespace gf {

namespace {

void write_flushed(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  // Flushing after each write makes the '\r' progress lines show at once and keeps the two streams
  // in the order they were written.
  std::fflush(stream);
}

}  // namespace

CliOutput stdio_output() {
  return CliOutput{
      [](std::string_view text) { write_flushed(stdout, text); },
      [](std::string_view text) { write_flushed(stderr, text); },
  };
}

int print_early_exit(const EarlyExit& exit, const CliOutput& output) {
  (exit.to_stderr ? output.err : output.out)(exit.text);
  return exit.code;
}

EarlyExit help_exit() { return EarlyExit{0, false, std::string(kUsageText) + "\n"}; }

EarlyExit error_exit(int code, std::string text) { return EarlyExit{code, true, std::move(text)}; }

std::string progress_line(std::string_view label, std::uint64_t done, std::uint64_t total, int decimals) {
  // The total is raised to at least 1 before dividing, and the result is capped at 100: done 5
  // with total 0 gives 500, shown as 100.
  const double percent =
      std::min(100.0, static_cast<double>(done) * 100.0 / static_cast<double>(std::max<std::uint64_t>(total, 1)));
  char number[64];
  std::snprintf(number, sizeof number, "%.*f", decimals, percent);
  return "\r    " + std::string(label) + ": " + number + "% (" + format_size(done) + "/" + format_size(total) + ")   ";
}

}  // namespace gf
