#include <gtest/gtest.h>

#include "catalog/catalog.h"

namespace gf {
namespace {

// name, desc_key, in_data, versioned, required, always
const ModFile kExpectedCatalog[] = {
    {"VanillaHelpers.dll", "desc.vanillahelpers", false, false, true, false},
    {"no1600x1200.dll", "desc.no1600x1200", false, false, false, false},
    {"nampower.dll", "desc.nampower", false, false, false, false},
    {"perf_boost.dll", "desc.perf_boost", false, false, false, false},
    {"SuperWoWhook.dll", "desc.superwow", false, false, false, false},
    {"UnitXP_SP3.dll", "desc.unitxp", false, false, false, false},
    {"d3d11.dll", "desc.d3d11", false, false, false, false},
    {"dxvk.conf", "desc.dxvkconf", false, false, false, false},
    {"realmlist.wtf", "desc.realmlist", false, true, true, true},
    {"patch-3.mpq", "desc.patch3", true, true, false, false},
    {"patch-4.mpq", "desc.patch4", true, true, false, false},
    {"patch-5.mpq", "desc.patch5", true, true, false, false},
    {"patch-6.mpq", "desc.patch6", true, true, false, false},
    {"patch-7.mpq", "desc.patch7", true, true, false, false},
    {"sound.MPQ", "desc.sound", true, true, false, false},
};

TEST(Catalog, RowsInInstallOrder) {
  const auto catalog = mod_file_catalog();
  ASSERT_EQ(catalog.size(), std::size(kExpectedCatalog));
  for (std::size_t i = 0; i < catalog.size(); ++i) EXPECT_EQ(catalog[i], kExpectedCatalog[i]) << "row " << i + 1;
  // The plug-in table that restore removes is the head of the catalog.
  for (std::size_t i = 0; i < kPluginFiles.size(); ++i) EXPECT_EQ(kPluginFiles[i], kExpectedCatalog[i]) << "row " << i + 1;
}

TEST(Catalog, SourceAndDestinationPaths) {
  const auto catalog = mod_file_catalog();
  auto row = [&](std::string_view name) {
    for (const auto& f : catalog)
      if (f.name == name) return f;
    ADD_FAILURE() << name;
    return ModFile{};
  };
  struct Case {
    std::string_view name, version, source;
    std::filesystem::path dest;
  };
  const Case cases[] = {
      {"patch-3.mpq", "1172", "1172/Data/patch-3.mpq", "/g/Data/patch-3.mpq"},
      {"sound.MPQ", "1172", "1172/Data/sound.MPQ", "/g/Data/sound.MPQ"},
      {"realmlist.wtf", "1172", "1172/realmlist.wtf", "/g/realmlist.wtf"},
      {"nampower.dll", "1172", "nampower.dll", "/g/nampower.dll"},
      {"dxvk.conf", "1172", "dxvk.conf", "/g/dxvk.conf"},
      {"d3d11.dll", "9999", "d3d11.dll", "/g/d3d11.dll"},
      // The version is used as given: no trimming, no case change.
      {"realmlist.wtf", " v1 ", " v1 /realmlist.wtf", "/g/realmlist.wtf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(source_rel_path(row(c.name), c.version), c.source);
    EXPECT_EQ(dest_path("/g", row(c.name)), c.dest);
  }
  // A data file that is not versioned still lies under the version folder.
  const ModFile odd{"x.mpq", "desc.x", true, false, false, false};
  EXPECT_EQ(source_rel_path(odd, "1172"), "1172/Data/x.mpq");
}

}  // namespace
}  // namespace gf
