#pragma once
#include "app/app.h"
#include "app/views/toolkit.h"

namespace gf {

// The 3.3.5a client folder field: its hint must fit this width in every language.
inline constexpr float kClientFieldWidth = 320;

// The Install page: the scrolled form, the action row, the status line,
// progress, counter and log.
void install_tab(App& app, Toolkit& toolkit);

// The scrolled form: version, folders, folder check, files, server patch and
// Vanilla Tweaks. Returns the folder check it showed, for the rows below it.
GameFolderStatus install_form(App& app, Toolkit& toolkit);

// The bodies of the two collapsible sections and the file list.
void file_list(App& app, Toolkit& toolkit);
void server_patch_section(App& app, Toolkit& toolkit);
void vanilla_tweaks_section(App& app, Toolkit& toolkit);

}  // namespace gf
