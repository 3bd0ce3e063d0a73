#pragma once
// The desktop's folder chooser, shown on the window's thread: the call returns
// only when the dialog has closed, so the frame waits for it.
#include <filesystem>
#include <optional>
#include <string_view>

namespace gf {

// Asks the desktop portal when a session bus exists, else (or when the portal
// cannot show a dialog) zenity. Gives the chosen folder, or nothing when the
// user cancelled or no chooser could be shown. `initial` is the folder the
// dialog opens in; pass it only when that folder exists.
std::optional<std::filesystem::path> pick_folder(std::string_view title,
                                                 const std::optional<std::filesystem::path>& initial);

}  // namespace gf
