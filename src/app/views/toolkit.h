#pragma once
// What the views ask of the window's shell beyond Dear ImGui itself.
#include <imgui.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace gf {

enum class FontStyle { Regular, Bold, Italic, Mono };

class Toolkit {
 public:
  virtual ~Toolkit() = default;
  // The font of that style baked nearest to `size` points (the toolkit's own
  // font when no system font was found).
  virtual ImFont* font(FontStyle style, float size) const = 0;
  // The next frame comes at once, without waiting for input.
  virtual void request_repaint() = 0;
  // Closes the window as the user's close button does.
  virtual void close_window() = 0;
  // The desktop's folder chooser; returns when it has closed, with the chosen
  // folder or nothing. `initial` only when that folder exists.
  virtual std::optional<std::filesystem::path> pick_folder(std::string_view title,
                                                           const std::optional<std::filesystem::path>& initial) = 0;
  // Opens the address in the system's web browser, without waiting for it.
  virtual void open_link(const std::string& url) = 0;
};

}  // namespace gf
