/*
 * Finds the window's fonts through fontconfig and loads them into the ImGui atlas, then picks
 * among them by style and size. Each entry of kFaces names a family, weight, slant and up to five
 * sizes. find_face accepts the file only when the match is exact and the face holds the marks.
 * load adds each accepted size, scaled to device pixels, under its unscaled key, and uses the
 * toolkit's built-in font when nothing loads. font returns the closest loaded size, preferring the
 * wanted style.
 */
#include "app/platform/font_set.h"

#include <fontconfig/fontconfig.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>

namespace gf {
namespace {

// Latin with its accents, the dashes and arrows, and the marks the window
// draws: ✔ ✖ ⚓ ⚑ — →.
const ImWchar kGlyphRanges[] = {0x0020, 0x024F, 0x2010, 0x2027, 0x2190, 0x2193, 0x2691, 0x2693,
                                0x2714, 0x2716, 0xFFFD, 0xFFFD, 0};

// One wanted face: a style, the fontconfig family, weight and slant it must match, and the point
// sizes to load from it.
struct Face {
  FontStyle style;
  const char* family;
  int weight;
  int slant;
  std::array<float, 5> sizes;  // 0 ends the list
};

const Face kFaces[] = {
    {FontStyle::Regular, "DejaVu Sans", FC_WEIGHT_REGULAR, FC_SLANT_ROMAN, {14, 11, 11.5f, 12, 13}},
    {FontStyle::Bold, "DejaVu Sans", FC_WEIGHT_BOLD, FC_SLANT_ROMAN, {14, 15, 18, 22, 13}},
    {FontStyle::Italic, "DejaVu Sans", FC_WEIGHT_REGULAR, FC_SLANT_OBLIQUE, {11, 12, 14, 0, 0}},
    {FontStyle::Mono, "DejaVu Sans Mono", FC_WEIGHT_REGULAR, FC_SLANT_ROMAN, {11.5f, 13, 0, 0, 0}},
};

// The file of the face when fontconfig matches that family exactly and the
// face holds the window's marks.
std::optional<std::string> find_face(const Face& face) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.family));
  FcPatternAddInteger(pattern, FC_WEIGHT, face.weight);
  FcPatternAddInteger(pattern, FC_SLANT, face.slant);
  // The config and default substitutions fill in the rest of the pattern before matching, as
  // fontconfig requires.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return std::nullopt;
  std::optional<std::string> file;
  FcChar8* family = nullptr;
  FcChar8* path = nullptr;
  FcCharSet* charset = nullptr;
  int slant = FC_SLANT_ROMAN;
  int weight = FC_WEIGHT_REGULAR;
  if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
      FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
      FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) == FcResultMatch &&
      FcPatternGetInteger(match, FC_SLANT, 0, &slant) == FcResultMatch &&
      FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch &&
      std::string(reinterpret_cast<const char*>(family)) == face.family && slant == face.slant &&
      weight == face.weight && FcCharSetHasChar(charset, 0x2714) && FcCharSetHasChar(charset, 0x2716) &&
      FcCharSetHasChar(charset, 0x2693) && FcCharSetHasChar(charset, 0x2691) && FcCharSetHasChar(charset, 0xE3)) {
    // The path string belongs to `match`, so it is copied here, before the match is destroyed.
    file = reinterpret_cast<const char*>(path);
  }
  FcPatternDestroy(match);
  return file;
}

const Face& face_of(FontStyle style) {
  for (const Face& face : kFaces) {
    if (face.style == style) return face;
  }
  // A style with no entry gets the regular face.
  return kFaces[0];
}

}  // namespace

std::optional<std::string> font_file(FontStyle style) {
  // Each lookup sets up fontconfig and tears it down again, so the call can be made on its own.
  FcInit();
  auto file = find_face(face_of(style));
  FcFini();
  return file;
}

void FontSet::load(float pixel_scale) {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  FcInit();
  for (const Face& face : kFaces) {
    const auto file = find_face(face);
    if (!file) continue;
    for (const float size : face.sizes) {
      if (size == 0) break;
      ImFontConfig config;
      // Horizontal oversampling of 2 gives sharper glyph edges along the text, while vertical
      // oversampling stays at 1.
      config.OversampleH = 2;
      config.OversampleV = 1;
      // The rasterized size is rounded to whole device pixels. With pixel_scale 2, size 11.5
      // becomes 23 pixels, while the key keeps 11.5.
      ImFont* font = atlas->AddFontFromFileTTF(file->c_str(), std::round(size * pixel_scale), &config, kGlyphRanges);
      // A font that fails to load is skipped, so its size is simply absent and font falls back to
      // the nearest size.
      if (font) fonts_.emplace(std::pair(face.style, size), font);
    }
  }
  FcFini();
  if (fonts_.empty()) {
    ImFontConfig config;
    // The built-in font is drawn at 13 but filed as regular 14, the key that FontDefault asks for
    // below.
    config.SizePixels = std::round(13 * pixel_scale);
    fonts_.emplace(std::pair(FontStyle::Regular, 14.0f), atlas->AddFontDefault(&config));
  }
  ImGui::GetIO().FontDefault = font(FontStyle::Regular, 14);
  // The fonts were rasterized at device pixels, so dividing by the scale draws them at their
  // logical size: 28 pixels at scale 2 shows as 14.
  ImGui::GetIO().FontGlobalScale = 1.0f / pixel_scale;
}

ImFont* FontSet::font(FontStyle style, float size) const {
  ImFont* best = nullptr;
  float best_distance = 0;
  for (const auto& [key, font] : fonts_) {
    // Another style counts only when the wanted one was not found at all.
    const float distance = std::fabs(key.second - size) + (key.first == style ? 0 : 1000);
    // The strict comparison keeps the first font met on a tie. An italic request at 13 against the
    // loaded sizes 11, 12 and 14 is 1 away from both 12 and 14.
    if (!best || distance < best_distance) {
      best = font;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace gf
