#pragma once
// The small drawing helpers every view shares: labels with size, colour and
// face, spaces, hover texts, and scroll areas whose height follows their content.
#include <imgui.h>

#include <optional>
#include <string_view>

#include "app/views/toolkit.h"
#include "app/view_state/view_colours.h"

namespace gf {

struct TextStyle {
  float size = 14;  // points; 14 is the window's default text
  std::optional<Rgb> colour;
  FontStyle face = FontStyle::Regular;
  bool wrap = false;

  TextStyle& in(Rgb c) { colour = c; return *this; }
  TextStyle& with_face(FontStyle f) { face = f; return *this; }
  TextStyle& wrapped() { wrap = true; return *this; }
};

// The default text at `size` points, in `colour` when given.
inline TextStyle text_style(float size = 14) { TextStyle style; style.size = size; return style; }
inline TextStyle text_style(float size, Rgb colour) { return text_style(size).in(colour); }

ImU32 to_imgui(Rgb colour);

void label(Toolkit& toolkit, std::string_view text, const TextStyle& style = text_style());
// The title style: white, strong.
void title_label(Toolkit& toolkit, std::string_view text, float size);

// A vertical gap of `points` on top of the usual spacing between widgets.
void space(float points);
// The next widget goes on the same row, `points` after the previous one's end.
void same_row(float points = -1);

// The hover text of the last widget; disabled widgets show none.
void hover_text(std::string_view text);

// A button that is disabled while `enabled` is false; true when it was pressed while
// enabled. (The toolkit lets the keyboard press a button that had the focus when it
// became disabled.)
bool enabled_button(const char* label, bool enabled);

// A vertical scroll area at most `max_height` high that shrinks to its content
// (as measured in the previous frame). With `stick_to_bottom`, it follows new
// lines while it is scrolled to the end.
class ScrollArea {
 public:
  ScrollArea(const char* id, float max_height, bool stick_to_bottom = false);
  ~ScrollArea();
  ScrollArea(const ScrollArea&) = delete;
  ScrollArea& operator=(const ScrollArea&) = delete;

 private:
  ImGuiStorage* storage_;
  ImGuiID key_;
  bool stick_to_bottom_;
};

// Measures the height of what it wraps, for layouts that must leave room for
// it: the height seen in the previous frame.
class MeasuredBlock {
 public:
  explicit MeasuredBlock(const char* id);
  ~MeasuredBlock();
  MeasuredBlock(const MeasuredBlock&) = delete;
  MeasuredBlock& operator=(const MeasuredBlock&) = delete;
  static float last_height(const char* id);

 private:
  ImGuiStorage* storage_;
  ImGuiID key_;
  float top_;
};

}  // namespace gf
