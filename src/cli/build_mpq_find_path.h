#pragma once
// Finding a file in a tree whose letter case differs from the recipe's.
#include <filesystem>
#include <optional>
#include <string_view>

namespace gf {

// The existing path under `root` whose components match the '/'-separated
// `relative` ignoring ASCII letter case (first match in listing order per
// component), or nothing. An empty `relative` gives `root` itself.
std::optional<std::filesystem::path> find_path_case_insensitive(const std::filesystem::path& root,
                                                                std::string_view relative);

}  // namespace gf
