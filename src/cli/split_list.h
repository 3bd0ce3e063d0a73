#pragma once
// Splitting the comma-separated value of "--files".
#include <optional>
#include <string>
#include <string_view>

namespace gf {

// The next item of a comma-separated list, trimmed of Unicode white space at
// both ends; pieces that are empty after trimming are skipped. `rest` is
// advanced past the item; nothing once the list is used up.
std::optional<std::string> cli_split_list_next(std::string_view& rest);

}  // namespace gf
