// The one-line descriptions of the catalog files, as the window lists them.
#include <gtest/gtest.h>

#include <map>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "i18n/i18n.h"

namespace gf {
namespace {

// The catalog as the product describes it: each file, its description key, and the English
// text under that key.
struct DescribedFile {
  // The file name exactly as the catalog lists it.
  std::string_view name;
  // The key looked up in both the English and the Portuguese tables.
  std::string_view desc_key;
  // The English text that the key must map to. Entries with equal text are also expected to share
  // one Portuguese text.
  std::string_view english;
};

// Entry i is compared with catalog entry i, so this list must match the catalog in both order and
// count.
constexpr DescribedFile kDescribedCatalog[] = {
    {"VanillaHelpers.dll", "desc.vanillahelpers", "Core plugin \u2014 essential improvements (Required)"},
    {"no1600x1200.dll", "desc.no1600x1200", "Fixes 1600x1200 resolution"},
    {"nampower.dll", "desc.nampower", "Enhanced player names"},
    {"perf_boost.dll", "desc.perf_boost", "Performance/FPS boost"},
    {"SuperWoWhook.dll", "desc.superwow", "SuperWoW integration"},
    {"UnitXP_SP3.dll", "desc.unitxp", "Unit experience fixes"},
    {"d3d11.dll", "desc.d3d11", "DXVK \u2014 DirectX translation layer (d3d11.dll)"},
    {"dxvk.conf", "desc.dxvkconf", "DXVK configuration (dxvk.conf)"},
    {"realmlist.wtf", "desc.realmlist", "Server list (realmlist.wtf) \u2014 always applied"},
    {"patch-3.mpq", "desc.patch3", "Game content patch (data)"},
    {"patch-4.mpq", "desc.patch4", "Game content patch (data)"},
    {"patch-5.mpq", "desc.patch5", "Game content patch (data)"},
    {"patch-6.mpq", "desc.patch6", "Game content patch (data)"},
    {"patch-7.mpq", "desc.patch7", "Game content patch (data)"},
    {"sound.MPQ", "desc.sound", "Game audio content"},
};

TEST(CatalogDescriptions, EnglishTableHoldsTheCatalogsTextsAndPortugueseTranslatesThem) {
  const std::vector<ModFile> catalog = mod_file_catalog();
  // A count mismatch stops the test here, before the loop could index past the end of either
  // array.
  ASSERT_EQ(catalog.size(), std::size(kDescribedCatalog));
  // Both find results are dereferenced without a check, so the "en" and "pt-BR" tables must exist.
  // The table test asserts the same.
  const I18nTable& en = ui_tables().find("en")->second;
  const I18nTable& pt = ui_tables().find("pt-BR")->second;
  std::map<std::string_view, std::string_view> translation_of;
  for (std::size_t i = 0; i < catalog.size(); ++i) {
    const DescribedFile& want = kDescribedCatalog[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(catalog[i].name, want.name);
    EXPECT_EQ(catalog[i].desc_key, want.desc_key);
    const auto english = en.find(catalog[i].desc_key);
    ASSERT_NE(english, en.end());
    EXPECT_EQ(english->second, want.english);
    const auto portuguese = pt.find(catalog[i].desc_key);
    ASSERT_NE(portuguese, pt.end());
    // A Portuguese text identical to its English one counts as untranslated, even when it would
    // read correctly.
    EXPECT_NE(portuguese->second, english->second) << "not translated";
    // Files that share an English description share its translation too.
    const auto [first, added] = translation_of.emplace(want.english, portuguese->second);
    EXPECT_EQ(first->second, portuguese->second);
  }
}

}  // namespace
}  // namespace gf
