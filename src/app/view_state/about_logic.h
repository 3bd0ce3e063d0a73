#pragma once
// The About tab's source settings and link, without a window.
#include <array>
#include <string>
#include <string_view>

#include "app/app.h"

namespace gf {

// The project's home page, the About tab's link.
inline constexpr std::string_view kProjectWebSite = "https://glimmerfen.net";

// The opened mode list shows build mode first.
inline constexpr std::array<SourceMode, 3> kSourceModeListOrder = {SourceMode::Build, SourceMode::Local,
                                                                   SourceMode::Remote};

std::string_view source_mode_key(SourceMode mode);
// Stores the mode and writes the settings, also when it was already chosen.
void choose_source_mode(App& app, SourceMode mode);

// The closed text of the language selector: "{ui.language} | {code}".
std::string language_combo_text(const App& app);

}  // namespace gf
