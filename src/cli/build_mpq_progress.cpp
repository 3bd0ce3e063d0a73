#include "cli/build_mpq_progress.h"

#include <algorithm>
#include <cstdio>

#include "catalog/catalog.h"

namespace gf {

std::string packing_progress_line(std::uint64_t done, std::uint64_t total) {
  // An archive of empty files has a total of 0; it counts as 1.
  const double percent =
      std::min(100.0, static_cast<double>(done) * 100.0 / static_cast<double>(std::max<std::uint64_t>(total, 1)));
  char number[32];
  std::snprintf(number, sizeof number, "%.0f", percent);
  return std::string("\r    packing: ") + number + "% (" + format_size(done) + "/" + format_size(total) + ")   ";
}

void print_packing_progress(const CliOutput& output, std::uint64_t done, std::uint64_t total) {
  output.out(packing_progress_line(done, total));
}

}  // namespace gf
