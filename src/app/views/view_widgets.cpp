/*
 * Implements the shared drawing helpers on Dear ImGui and the toolkit's fonts. Each helper pops
 * what it pushed, in reverse order, before returning. ScrollArea and MeasuredBlock keep a height
 * in the current window's state storage under the hash of their id, written on destruction and
 * read in the next frame, so a layout always works from last frame's size.
 */
#include "app/views/view_widgets.h"

#include <algorithm>
#include <string>

#include "app/views/keyboard_focus.h"

namespace gf {

ImU32 to_imgui(Rgb colour) { return IM_COL32(colour.r, colour.g, colour.b, 255); }

void label(Toolkit& toolkit, std::string_view text, const TextStyle& style) {
  ImGui::PushFont(toolkit.font(style.face, style.size));
  if (style.colour) ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(*style.colour));
  if (style.wrap) ImGui::PushTextWrapPos(0.0f);
  // The end pointer lets a string_view that is not null-terminated be drawn.
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  if (style.wrap) ImGui::PopTextWrapPos();
  if (style.colour) ImGui::PopStyleColor();
  ImGui::PopFont();
}

void title_label(Toolkit& toolkit, std::string_view text, float size) {
  label(toolkit, text, text_style(size, kTitleWhite).with_face(FontStyle::Bold));
}

void space(float points) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + points); }

void same_row(float points) { ImGui::SameLine(0.0f, points); }

void hover_text(std::string_view text) {
  if (!ImGui::IsItemHovered()) return;
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0f);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

bool enabled_button(const char* label, bool enabled) {
  const DisabledItems disabled(!enabled);
  // The button is drawn in both states, so the row keeps its layout; a press counts only while
  // enabled.
  return ImGui::Button(label) && enabled;
}

ScrollArea::ScrollArea(const char* id, float max_height, bool stick_to_bottom)
    : storage_(ImGui::GetStateStorage()), key_(ImGui::GetID(id)), stick_to_bottom_(stick_to_bottom) {
  // With nothing stored yet the area starts at max_height and shrinks the next frame: a 380 limit
  // and 120 of content last frame give 120.
  const float content = storage_->GetFloat(key_, max_height);
  const float height = std::max(1.0f, std::min(max_height, content));
  ImGui::BeginChild(id, ImVec2(0, height), false, ImGuiWindowFlags_None);
}

ScrollArea::~ScrollArea() {
  // Read before EndChild, while the cursor is still the child's; the trailing item spacing is not
  // counted as content.
  const float content = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y;
  // Follows the end only when already scrolled to the bottom, so a reader who scrolled up keeps
  // their place.
  if (stick_to_bottom_ && ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1.0f);
  ImGui::EndChild();
  // Stored as at least 1, so an empty area never collapses to zero height.
  storage_->SetFloat(key_, std::max(content, 1.0f));
}

MeasuredBlock::MeasuredBlock(const char* id)
    : storage_(ImGui::GetStateStorage()), key_(ImGui::GetID(id)), top_(ImGui::GetCursorPosY()) {}

MeasuredBlock::~MeasuredBlock() { storage_->SetFloat(key_, ImGui::GetCursorPosY() - top_); }

// Reads 0 before the block has been drawn once.
float MeasuredBlock::last_height(const char* id) { return ImGui::GetStateStorage()->GetFloat(ImGui::GetID(id), 0.0f); }

}  // namespace gf
