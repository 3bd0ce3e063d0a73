#pragma once
// Local paths out of "file://" URIs, as the desktop portal answers them.
#include <filesystem>
#include <optional>
#include <string_view>

namespace gf {

// "file:///a/b%20c" -> "/a/b c"; an empty or "localhost" host is accepted.
// Nothing for another scheme, another host or a broken percent escape.
std::optional<std::filesystem::path> path_from_file_uri(std::string_view uri);

}  // namespace gf
