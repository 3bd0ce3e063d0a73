/*
 * Yields the list's items one per call; for example " a, ,b" gives "a", then "b" after skipping
 * the blank piece, then nothing.
 */
#include "cli/split_list.h"

#include "common/white_space.h"

namespace gf {

std::optional<std::string> cli_split_list_next(std::string_view& rest) {
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string_view piece = trim_white_space(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    if (!piece.empty()) return std::string(piece);
  }
  return std::nullopt;
}

}  // namespace gf
