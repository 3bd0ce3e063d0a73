#include <gtest/gtest.h>

#include "catalog/catalog.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

namespace gf {
namespace {

// The names of the rows that have the flag, in catalog order.
std::vector<std::string_view> names_where(const std::vector<ModFile>& catalog, bool ModFile::*flag) {
  std::vector<std::string_view> names;
  for (const ModFile& file : catalog)
    if (file.*flag) names.push_back(file.name);
  return names;
}

TEST(Catalog, PluginsComeFirstAndLieAtTheTopOfTheGameFolder) {
  const auto catalog = mod_file_catalog();
  ASSERT_GT(catalog.size(), kPluginFiles.size());
  // The plug-in table that restore removes is the head of the catalog.
  EXPECT_TRUE(std::equal(kPluginFiles.begin(), kPluginFiles.end(), catalog.begin()));
  for (const ModFile& plugin : kPluginFiles) {
    EXPECT_FALSE(plugin.in_data) << plugin.name;
    EXPECT_FALSE(plugin.versioned) << plugin.name;
  }
  EXPECT_EQ(kPluginFiles.front().name, "VanillaHelpers.dll");
  EXPECT_TRUE(std::ranges::any_of(kPluginFiles, [](const ModFile& f) { return f.name == "dxvk.conf"; }));
}

TEST(Catalog, RequiredVersionedAndDataRows) {
  const auto catalog = mod_file_catalog();
  using Names = std::vector<std::string_view>;
  EXPECT_EQ(names_where(catalog, &ModFile::required), (Names{"VanillaHelpers.dll", "realmlist.wtf"}));
  EXPECT_EQ(names_where(catalog, &ModFile::always), (Names{"realmlist.wtf"}));
  // The content archives go under Data/ and end the catalog; sound.MPQ keeps its upper-case extension.
  const Names data{"patch-3.mpq", "patch-4.mpq", "patch-5.mpq", "patch-6.mpq", "patch-7.mpq", "sound.MPQ"};
  EXPECT_EQ(names_where(catalog, &ModFile::in_data), data);
  ASSERT_GE(catalog.size(), data.size());
  EXPECT_TRUE(std::ranges::all_of(catalog.end() - static_cast<std::ptrdiff_t>(data.size()), catalog.end(),
                                  [](const ModFile& f) { return f.in_data; }));
  // The server list is the one versioned file outside Data/, right after the plug-ins.
  Names versioned = data;
  versioned.insert(versioned.begin(), "realmlist.wtf");
  EXPECT_EQ(names_where(catalog, &ModFile::versioned), versioned);
  EXPECT_EQ(catalog[kPluginFiles.size()].name, "realmlist.wtf");
}

TEST(Catalog, NamesAndDescriptionKeysAreDistinct) {
  const auto catalog = mod_file_catalog();
  std::set<std::string_view> names, keys;
  for (const ModFile& file : catalog) {
    EXPECT_TRUE(names.insert(file.name).second) << file.name;
    EXPECT_TRUE(file.desc_key.starts_with("desc.")) << file.desc_key;
    EXPECT_TRUE(keys.insert(file.desc_key).second) << file.desc_key;
  }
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
