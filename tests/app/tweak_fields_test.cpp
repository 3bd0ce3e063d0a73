// The Vanilla Tweaks grid's fields: order, texts, switches and value ranges.
#include "app/view_state/tweak_fields.h"

#include <gtest/gtest.h>

#include "i18n/i18n.h"

namespace gf {
namespace {

// Finds a field by its label key. An unknown key throws `std::out_of_range` carrying the key,
// which gtest reports as a failure of the test that asked.
const TweakField& field(std::string_view label_key) {
  for (const TweakField& f : tweak_fields()) {
    if (f.label_key == label_key) return f;
  }
  throw std::out_of_range(std::string(label_key));
}

// There are ten fields in grid order. Each hover key is its label key plus "_desc", and both keys
// must exist in the pt-BR and en tables.
TEST(TweakFieldsTest, GridOrderAndEveryTextTranslated) {
  const char* order[] = {"fov", "farclip", "frilldistance", "sound_in_background", "soundchannels",
                         "quickloot", "nameplatedistance", "largeaddressaware", "cameraskipfix", "maxcameradistance"};
  ASSERT_EQ(tweak_fields().size(), std::size(order));
  for (std::size_t i = 0; i < std::size(order); ++i) {
    const TweakField& f = tweak_fields()[i];
    EXPECT_EQ(f.label_key, std::string("vanilla.") + order[i]);
    EXPECT_EQ(f.hover_key, std::string("vanilla.") + order[i] + "_desc");
    for (const char* lang : {"pt-BR", "en"}) {
      const I18nTable& table = ui_tables().at(lang);
      EXPECT_TRUE(table.contains(f.label_key)) << lang << " " << f.label_key;
      EXPECT_TRUE(table.contains(f.hover_key)) << lang << " " << f.hover_key;
    }
  }
}

// Typed values are clamped into each field's range, e.g. fov 0.1 becomes 0.5 and 3.6 becomes 3.5.
// soundchannels is also rounded to a whole number: 63.6 becomes 64, and 1000 becomes 999.
TEST(TweakFieldsTest, ValuesStayInsideTheirRanges) {
  struct Case {
    std::string_view key;
    double typed;
    double stored;
  };
  const Case cases[] = {
      {"vanilla.fov", 0.1, 0.5},           {"vanilla.fov", 3.6, 3.5},
      {"vanilla.fov", 2.0, 2.0},           {"vanilla.farclip", 50, 100},
      {"vanilla.farclip", 20000, 10000},   {"vanilla.frilldistance", -1, 0},
      {"vanilla.frilldistance", 1001, 1000}, {"vanilla.soundchannels", 0, 1},
      {"vanilla.soundchannels", 1000, 999}, {"vanilla.soundchannels", 63.6, 64},
      {"vanilla.nameplatedistance", 4, 5}, {"vanilla.nameplatedistance", 250, 200},
      {"vanilla.maxcameradistance", -5, 0}, {"vanilla.maxcameradistance", 1500, 1000},
  };
  for (const Case& c : cases) {
    Tweaks tweaks;
    set_tweak_value(tweaks, field(c.key), c.typed);
    // The expected value goes through float, as the stored value may be a float, so the comparison
    // matches what a float can hold.
    EXPECT_DOUBLE_EQ(tweak_value(tweaks, field(c.key)), static_cast<double>(static_cast<float>(c.stored)))
        << c.key << " " << c.typed;
  }
  Tweaks tweaks;
  set_tweak_value(tweaks, field("vanilla.soundchannels"), 12.4);
  // 12.4 is stored as 12, matching 63.6 becoming 64 above.
  EXPECT_EQ(tweaks.soundchannels, 12) << "whole numbers only";
}

// quickloot is applied by default, and unticking it sets `no_quickloot`. maxcameradistance is off
// while it holds no value: ticking it sets 100, and unticking it clears it back to `nullopt`.
TEST(TweakFieldsTest, TickedMeansAppliedAndMaxCameraDistanceIsOptional) {
  Tweaks tweaks;
  const TweakField& quickloot = field("vanilla.quickloot");
  EXPECT_TRUE(tweak_applied(tweaks, quickloot));
  set_tweak_applied(tweaks, quickloot, false);
  EXPECT_TRUE(tweaks.no_quickloot);
  EXPECT_FALSE(tweak_applied(tweaks, quickloot));

  const TweakField& camera = field("vanilla.maxcameradistance");
  EXPECT_FALSE(tweak_applied(tweaks, camera));
  set_tweak_applied(tweaks, camera, true);
  EXPECT_EQ(tweaks.maxcameradistance, 100.0f);
  set_tweak_value(tweaks, camera, 250);
  EXPECT_EQ(tweaks.maxcameradistance, 250.0f);
  set_tweak_applied(tweaks, camera, false);
  EXPECT_EQ(tweaks.maxcameradistance, std::nullopt);

  // An edit of a tweak that is switched off keeps its switch.
  const TweakField& fov = field("vanilla.fov");
  // The value changes while `no_fov` stays set, so editing never switches a tweak back on.
  set_tweak_applied(tweaks, fov, false);
  set_tweak_value(tweaks, fov, 1.5);
  EXPECT_TRUE(tweaks.no_fov);
  EXPECT_FLOAT_EQ(tweaks.fov, 1.5f);
}

}  // namespace
}  // namespace gf
