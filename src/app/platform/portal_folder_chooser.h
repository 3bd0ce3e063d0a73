#pragma once
// The desktop portal's FileChooser (org.freedesktop.portal.FileChooser) over
// the session bus, asked for a folder.
#include <filesystem>
#include <optional>
#include <string_view>

namespace gf {

enum class PortalOutcome {
  Unavailable,  // no session bus, no portal, or a portal that cannot show a dialog
  Cancelled,    // the dialog was shown and closed without a choice
  Chosen,
};

struct PortalChoice {
  PortalOutcome outcome = PortalOutcome::Unavailable;
  std::filesystem::path folder;  // when Chosen
};

// Tried only when DBUS_SESSION_BUS_ADDRESS is set or $XDG_RUNTIME_DIR/bus
// exists; waits for the dialog's answer.
PortalChoice portal_choose_folder(std::string_view title, const std::optional<std::filesystem::path>& initial);

}  // namespace gf
