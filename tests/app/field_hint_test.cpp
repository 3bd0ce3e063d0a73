// A hint that is wider than its field is cut off mid-word on screen, and the translation
// tables are edited apart from the layout: each hint of a fixed-width field is measured
// here in every language, with the window's own font.
#include <gtest/gtest.h>
#include <imgui.h>

#include "app/platform/font_set.h"
#include "app/views/install_tab.h"
#include "i18n/i18n.h"

namespace gf {
namespace {

TEST(FieldHint, ClientFolderHintFitsItsFieldInEveryLanguage) {
  ImGui::CreateContext();
  FontSet fonts;
  fonts.load(1.0f);
  ASSERT_TRUE(ImGui::GetIO().Fonts->Build());
  ImFont* font = ImGui::GetIO().FontDefault;
  ASSERT_NE(font, nullptr);
  const float room = kClientFieldWidth - 2 * ImGui::GetStyle().FramePadding.x;
  ASSERT_EQ(ui_tables().size(), 2u);
  for (const auto& [lang, table] : ui_tables()) {
    const std::string hint = i18n_translate(lang, "ui.source.client_335.hint");
    ASSERT_NE(hint, "ui.source.client_335.hint") << lang;
    const float width = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, hint.c_str()).x;
    EXPECT_LE(width, room) << lang << ": \"" << hint << "\"";
  }
  ImGui::DestroyContext();
}

}  // namespace
}  // namespace gf
