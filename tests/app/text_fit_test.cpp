// Texts cut off on screen: a hint wider than its field is cut mid-word, and a
// line wider than its window runs past the right edge where nobody can read it.
// The translation tables are edited apart from the layout, and the lower
// layers' error texts can be as long as the paths they name, so both are
// measured here with the window's own fonts.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>

#include "app/platform/font_set.h"
#include "app/views/app_frame.h"
#include "app/views/install_tab.h"
#include "i18n/i18n.h"
#include "support/temp_dir.h"

namespace gf {
namespace {

TEST(TextFit, ClientFolderHintFitsItsFieldInEveryLanguage) {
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

// The window's services, none of which a drawn frame needs here.
class QuietToolkit final : public Toolkit {
 public:
  explicit QuietToolkit(const FontSet& fonts) : fonts_(fonts) {}
  ImFont* font(FontStyle style, float size) const override { return fonts_.font(style, size); }
  void request_repaint() override {}
  void close_window() override {}
  std::optional<std::filesystem::path> pick_folder(std::string_view,
                                                   const std::optional<std::filesystem::path>&) override {
    return std::nullopt;
  }
  void open_link(const std::string&) override {}

 private:
  const FontSet& fonts_;
};

// An error of a lower layer that names a long address, as a failed download gives it.
const std::string kLongError =
    "HTTP status 404 for http://127.0.0.1:18777/a-rather-long-folder-name-for-the-remote-source-files/"
    "with-more-levels-below-it/and-still-more-levels/so-that-the-error-is-long/VanillaHelpers.dll";

TEST(TextFit, NothingRunsPastTheRightEdgeOfItsWindowAtTheMinimumSize) {
  struct Screen {
    const char* name;
    std::function<void(App&)> set_up;
  };
  const Screen screens[] = {
      {"install tab after a failed download",
       [](App& app) {
         app.log = {i18n_translate(app.lang, "log.error", {{"file", "VanillaHelpers.dll"}, {"msg", kLongError}})};
         app.status = i18n_translate(app.lang, "status.error", {{"msg", kLongError}});
       }},
      {"about tab", [](App& app) { app.tab = Tab::About; }},
      {"disclaimer", [](App& app) { app.show_disclaimer = true; }},
      {"confirmations and error window",
       [](App& app) {
         app.show_overwrite_confirm = true;
         app.show_restore_confirm = true;
         app.error = i18n_translate(app.lang, "err.source_init", {{"msg", kLongError}});
       }},
  };
  for (const char* lang : {"pt-BR", "en"}) {
    for (const Screen& screen : screens) {
      SCOPED_TRACE(std::string(lang) + ", " + screen.name);
      test::TempDir dir;
      App app = App::create(AppContext{dir / "glimmerfen.toml", dir / "cache", nullptr});
      app.lang = lang;
      app.show_disclaimer = false;
      screen.set_up(app);

      ImGui::CreateContext();
      ImGuiIO& io = ImGui::GetIO();
      io.IniFilename = nullptr;
      io.DisplaySize = ImVec2(980, 700);
      io.DeltaTime = 1.0f / 60;
      FontSet fonts;
      fonts.load(1.0f);
      ASSERT_TRUE(io.Fonts->Build());
      QuietToolkit toolkit(fonts);
      // Scroll areas take their height from the frame before.
      for (int frame = 0; frame < 3; ++frame) {
        ImGui::NewFrame();
        app_frame(app, toolkit);
        ImGui::Render();
      }
      int drawn = 0;
      for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (!window->WasActive) continue;
        ++drawn;
        EXPECT_LE(window->DC.CursorMaxPos.x, window->WorkRect.Max.x + 0.5f) << window->Name;
      }
      EXPECT_GE(drawn, 2);
      ImGui::DestroyContext();
    }
  }
}

}  // namespace
}  // namespace gf
