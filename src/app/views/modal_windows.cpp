/*
 * Draws the small windows shown in front of the main view: the disclaimer, the overwrite and
 * restore confirmations and the error window. Each goes through modal_window, which centres the
 * window, fixes its width, lets its height follow the content and pops exactly the styles it
 * pushed. The buttons pass the user's answer to accept_disclaimer, answer_overwrite,
 * answer_restore or dismiss_error; the disclaimer's decline button closes the whole window through
 * the toolkit instead.
 */
#include "app/views/modal_windows.h"

#include <optional>
#include <string>

#include "app/views/language_combo.h"
#include "app/view_state/modal_logic.h"
#include "app/views/view_widgets.h"

namespace gf {
namespace {

constexpr ImGuiWindowFlags kModalFlags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;

// The common form: centred, fixed, as wide as given, as high as its content,
// filled with kWindowFill, no close or collapse button. `stroke` replaces the
// theme's window border.
template <class Body>
void modal_window(const std::string& title, const char* id, float width, std::optional<Rgb> stroke, Body&& body) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // A height of 0 makes Dear ImGui fit that axis to the content, so only the width is fixed.
  ImGui::SetNextWindowSize(ImVec2(width, 0), ImGuiCond_Always);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui(kWindowFill));
  // These counts track every push: one colour always, and with a stroke two colours and one style
  // variable, so the pops below match in both cases.
  int colours = 1;
  int vars = 0;
  if (stroke) {
    ImGui::PushStyleColor(ImGuiCol_Border, to_imgui(*stroke));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ++colours;
    ++vars;
  }
  // The part after "###" is the window's id, so a language switch that changes the title keeps the
  // same window.
  const std::string label = title + "###" + id;
  // End is called whether or not Begin returned true, as Dear ImGui requires; the body is skipped
  // only when Begin returns false.
  if (ImGui::Begin(label.c_str(), nullptr, kModalFlags)) body();
  ImGui::End();
  ImGui::PopStyleVar(vars);
  ImGui::PopStyleColor(colours);
}

// A wrapped paragraph in the given colour.
void paragraph(Toolkit& toolkit, std::string_view text, Rgb colour) {
  label(toolkit, text, text_style(14, colour).wrapped());
}

bool button(const std::string& text, const char* id) { return ImGui::Button((text + "###" + id).c_str()); }

}  // namespace

void disclaimer_window(App& app, Toolkit& toolkit) {
  modal_window(app.tr("disclaimer.title"), "disclaimer", 660, kDisclaimerStroke, [&] {
    ImGui::AlignTextToFramePadding();
    label(toolkit, app.tr("ui.language"), text_style(12, kGrey210));
    same_row();
    language_combo(app);
    ImGui::Separator();
    {
      // The scroll area has its own block so that its destructor ends the child before the
      // checkbox, which then sits below the text rather than inside it.
      const ScrollArea body("##disclaimer_body", 380);
      paragraph(toolkit, app.tr("disclaimer.body"), kBodyText);
    }
    space(10);
    ImGui::Checkbox((app.tr("disclaimer.check") + "###disclaimer_check").c_str(), &app.disclaimer_checked);
    space(10);
    // Accepting stays disabled until the checkbox is ticked; the checkbox writes
    // app.disclaimer_checked directly.
    if (enabled_button((app.tr("disclaimer.accept") + "###disclaimer_accept").c_str(), app.disclaimer_checked)) {
      accept_disclaimer(app);
    }
    same_row();
    if (button(app.tr("disclaimer.decline"), "disclaimer_decline")) toolkit.close_window();
  });
}

void overwrite_confirm_window(App& app, Toolkit& toolkit) {
  modal_window(app.tr("confirm.title"), "overwrite_confirm", 480, std::nullopt, [&] {
    paragraph(toolkit, app.tr("confirm.body"), kBodyText);
    space(14);
    if (button(app.tr("confirm.yes"), "overwrite_yes")) answer_overwrite(app, true);
    same_row();
    if (button(app.tr("confirm.no"), "overwrite_no")) answer_overwrite(app, false);
  });
}

void restore_confirm_window(App& app, Toolkit& toolkit) {
  modal_window(app.tr("restore.confirm.title"), "restore_confirm", 520, std::nullopt, [&] {
    paragraph(toolkit, app.tr("restore.confirm.body"), kBodyText);
    space(14);
    if (button(app.tr("restore.confirm.yes"), "restore_yes")) answer_restore(app, true);
    same_row();
    if (button(app.tr("restore.confirm.no"), "restore_no")) answer_restore(app, false);
  });
}

void error_window(App& app, Toolkit& toolkit) {
  // Dereferences app.error, so this must only be drawn while it holds a value; the text is copied
  // out first and the body reads only the copy.
  const std::string text = *app.error;
  modal_window(app.tr("err.title"), "error", 480, std::nullopt, [&] {
    paragraph(toolkit, text, kErrorRed);
    space(12);
    if (button(app.tr("err.ok"), "error_ok")) dismiss_error(app);
  });
}

}  // namespace gf
