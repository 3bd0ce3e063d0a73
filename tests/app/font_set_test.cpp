// The window's fonts: the DejaVu faces found through fontconfig, and each
// size baked once per face.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "app/platform/font_set.h"

namespace gf {
namespace {

TEST(FontSet, EveryStyleHasItsDejaVuFaceWithTheWindowsMarks) {
  const std::pair<FontStyle, const char*> faces[] = {{FontStyle::Regular, "DejaVuSans.ttf"},
                                                     {FontStyle::Bold, "DejaVuSans-Bold.ttf"},
                                                     {FontStyle::Italic, "DejaVuSans-Oblique.ttf"},
                                                     {FontStyle::Mono, "DejaVuSansMono.ttf"}};
  for (const auto& [style, file] : faces) {
    const auto found = font_file(style);
    ASSERT_TRUE(found.has_value()) << file;
    EXPECT_EQ(std::filesystem::path(*found).filename(), file);
  }
}

// Each parameterised test runs in its own ImGui context, created before FontSet loads into it and
// destroyed after.
class FontSetBaked : public testing::TestWithParam<float> {
 protected:
  void SetUp() override { ImGui::CreateContext(); }
  void TearDown() override { ImGui::DestroyContext(); }
};

TEST_P(FontSetBaked, GivesTheNearestSizeOfTheStyleAtThePixelScale) {
  const float scale = GetParam();
  FontSet fonts;
  fonts.load(scale);
  ASSERT_TRUE(ImGui::GetIO().Fonts->Build());
  EXPECT_EQ(ImGui::GetIO().FontDefault, fonts.font(FontStyle::Regular, 14));
  // Fonts are baked at pixel scale and drawn scaled by 1/scale. At scale 2, a 14 font has a
  // 28-pixel baked size and a global scale of 0.5.
  EXPECT_FLOAT_EQ(ImGui::GetIO().FontGlobalScale, 1 / scale);
  struct Case {
    FontStyle style;
    float asked;
    float baked;
  };
  // Each asked size maps to a baked size of its style. Regular 11.4 gives 11.5, Bold 16 gives 15,
  // Italic 11.2 gives 11, and Mono 30 gives 13.
  for (const Case& c : {Case{FontStyle::Regular, 14, 14}, Case{FontStyle::Regular, 11.4f, 11.5f},
                        Case{FontStyle::Bold, 16, 15}, Case{FontStyle::Bold, 22, 22}, Case{FontStyle::Italic, 11.2f, 11},
                        Case{FontStyle::Mono, 11.5f, 11.5f}, Case{FontStyle::Mono, 30, 13}}) {
    const ImFont* font = fonts.font(c.style, c.asked);
    ASSERT_NE(font, nullptr);
    // The baked pixel size is rounded: a baked 11.5 is 12 pixels at scale 1 and 23 at scale 2.
    EXPECT_FLOAT_EQ(font->FontSize, std::round(c.baked * scale)) << c.asked;
  }
  EXPECT_NE(fonts.font(FontStyle::Bold, 14), fonts.font(FontStyle::Regular, 14));
  EXPECT_NE(fonts.font(FontStyle::Italic, 14), fonts.font(FontStyle::Regular, 14));
  // Accents, dashes, arrows and the marks of the file list and folder check.
  for (const ImWchar glyph : {0xE7, 0xE3, 0x2014, 0x2192, 0x2714, 0x2716, 0x2693, 0x2691}) {
    for (const FontStyle style : {FontStyle::Regular, FontStyle::Bold, FontStyle::Italic, FontStyle::Mono}) {
      EXPECT_NE(fonts.font(style, 14)->FindGlyphNoFallback(glyph), nullptr) << glyph;
    }
  }
}

// Every case runs once at scale 1 and once at scale 2.
INSTANTIATE_TEST_SUITE_P(PixelScales, FontSetBaked, testing::Values(1.0f, 2.0f));

}  // namespace
}  // namespace gf
