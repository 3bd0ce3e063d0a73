#include "app/platform/folder_picker.h"

#include "app/platform/portal_folder_chooser.h"
#include "app/platform/zenity_folder_chooser.h"

namespace gf {

std::optional<std::filesystem::path> pick_folder(std::string_view title,
                                                 const std::optional<std::filesystem::path>& initial) {
  const PortalChoice portal = portal_choose_folder(title, initial);
  switch (portal.outcome) {
    case PortalOutcome::Chosen:
      return portal.folder;
    case PortalOutcome::Cancelled:
      // The user saw a dialog and closed it: a second dialog would ask again.
      return std::nullopt;
    case PortalOutcome::Unavailable:
      break;
  }
  return zenity_choose_folder(title, initial);
}

}  // namespace gf
