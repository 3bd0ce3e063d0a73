#pragma once
// The folder dialog of the zenity program, for desktops without a portal.
#include <filesystem>
#include <optional>
#include <string_view>

namespace gf {

// Runs "zenity --file-selection --directory" (found on PATH, started with an
// argument vector) and waits for it. Nothing when it is cancelled, fails or is
// not installed.
std::optional<std::filesystem::path> zenity_choose_folder(std::string_view title,
                                                          const std::optional<std::filesystem::path>& initial);

}  // namespace gf
