/*
 * Tests choose_files, which turns the names a user gives into entries of the mod file catalog.
 * chosen_names reduces the result to names so that each case can be compared as a list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/apply.h"

namespace gf {
namespace {

std::vector<std::string> chosen_names(const std::vector<std::string>& items) {
  std::vector<std::string> names;
  for (const ModFile& file : choose_files(items)) names.emplace_back(file.name);
  return names;
}

struct ChooseCase {
  std::vector<std::string> items;
  std::vector<std::string> chosen;
};

// Names match the catalog exactly, case included. Duplicates count once, while unknown names and
// paths are dropped. In every case the two required files are added, and the result follows
// catalog order.
TEST(ChooseFiles, NamedFilesAndTheRequiredOnesInCatalogOrder) {
  const std::vector<std::string> required{"VanillaHelpers.dll", "realmlist.wtf"};
  const ChooseCase cases[] = {
      {{"dxvk.conf", "nampower.dll"}, {"VanillaHelpers.dll", "nampower.dll", "dxvk.conf", "realmlist.wtf"}},
      {{"sound.MPQ", "sound.MPQ", "patch-3.mpq"}, {"VanillaHelpers.dll", "realmlist.wtf", "patch-3.mpq", "sound.MPQ"}},
      {{"NAMPOWER.DLL", "sound.mpq"}, required},
      {{"no-such-file"}, required},
      {{"realmlist.wtf"}, required},
      {{"1172/Data/patch-3.mpq"}, required},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.items));
    EXPECT_EQ(chosen_names(c.items), c.chosen);
  }
}

TEST(ChooseFiles, AnEmptyListTakesTheWholeCatalog) {
  std::vector<std::string> all;
  for (const ModFile& file : mod_file_catalog()) all.emplace_back(file.name);
  // The catalog holds 15 files, and an empty list chooses all of them in catalog order.
  EXPECT_EQ(all.size(), 15u);
  EXPECT_EQ(chosen_names({}), all);
}

}  // namespace
}  // namespace gf
