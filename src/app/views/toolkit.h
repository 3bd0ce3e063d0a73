#pragma once
// What the views ask of the window's shell beyond Dear ImGui itself.
#include <imgui.h>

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
};

}  // namespace gf
