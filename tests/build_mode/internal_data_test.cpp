// The look-ups over the embedded game data, on the fixture data folder compiled into this
// test the way the program compiles its own.
#include <gtest/gtest.h>

#include <thread>

#include "build_mode/fixture_plan.h"
#include "internal_data/embedded_recipes.h"
#include "internal_data/internal_data.h"

namespace gf {
namespace {

TEST(InternalData, TablesAreTheFixtureFolderInKeyOrder) {
  const InternalBlob blob = internal_blob();
  ASSERT_EQ(blob.index.size(), 9u);
  EXPECT_STREQ(blob.index.front().name, "patch-3/(listfile)");
  EXPECT_STREQ(blob.index.back().name, "sound/(listfile)");
  const InternalMapping mapping = internal_mapping();
  ASSERT_EQ(mapping.rows.size(), 3u);
  EXPECT_STREQ(mapping.rows.front().key, "patch-3/CREATURE/AntonidasHorse/brownhorse.BLP");
  EXPECT_STREQ(mapping.rows.front().archive, "common");
  EXPECT_STREQ(mapping.rows.front().inner_path, "Creature\\MountedKnight\\MOUNTEDKNIGHTBLUE_01.BLP");
}

// Exact keys only: the first and the last of each table, other separators, other letter
// case, keys that sort before or after every key, and stems without rows.
TEST(InternalData, LookupsMatchExactKeysOnly) {
  const InternalBlob blob = internal_blob();
  for (const auto& entry : {blob.index.front(), blob.index.back()}) {
    const auto found = internal_blob_lookup(entry.name);
    ASSERT_TRUE(found) << entry.name;
    EXPECT_EQ(found->size(), entry.size);
  }
  for (const auto& row : {internal_mapping().rows.front(), internal_mapping().rows.back()}) {
    const auto found = internal_mapping_lookup(row.key);
    ASSERT_TRUE(found) << row.key;
    EXPECT_STREQ(found->inner_path, row.inner_path);
  }
  for (const char* absent : {"patch-3\\Spells\\DUST1_A.blp", "patch-3/spells/dust1_a.blp", "patch-3/Spells/DUST1_A.bl",
                             "", "a", "zzz", "sound/Sound/Music/Theme.mp3", "patch-7/x"}) {
    EXPECT_FALSE(internal_blob_lookup(absent)) << absent;
    EXPECT_FALSE(internal_mapping_lookup(absent)) << absent;
  }
  // The tables are disjoint: a mapped key is not embedded, and the other way round.
  EXPECT_FALSE(internal_blob_lookup("patch-3/CREATURE/AntonidasHorse/brownhorse.BLP"));
  EXPECT_FALSE(internal_mapping_lookup("patch-3/Spells/DUST1_A.blp"));
}

TEST(InternalData, EmbeddedFilesAreThePlannedBytes) {
  for (const auto& archive : test::fixture_archives()) {
    for (const auto& file : archive.files) {
      if (file.from != test::BlockFrom::Embedded) continue;
      const auto found = internal_blob_lookup(test::internal_key(archive.stem, file.name));
      ASSERT_TRUE(found) << file.name;
      const auto expected = test::planned_bytes(file);
      EXPECT_TRUE(std::ranges::equal(*found, expected)) << file.name;
    }
  }
}

// Threads that look up at the same time all get the same memory; the blob is inflated once.
TEST(InternalData, ConcurrentFirstUsersShareOneDecompression) {
  std::vector<const std::uint8_t*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] { seen[i] = internal_blob_lookup("patch-4/Spells/Frost.blp")->data(); });
  }
  for (auto& t : threads) t.join();
  for (const auto* p : seen) EXPECT_EQ(p, seen.front());
  EXPECT_EQ(internal_blob_inflate_count(), 1u);
  EXPECT_TRUE(internal_blob_lookup("patch-6/Character/BloodElf/Skin.blp"));
  EXPECT_EQ(internal_blob_inflate_count(), 1u);
  EXPECT_EQ(init_internal_data().size(), 46649u);
}

TEST(InternalData, RecipesAreChosenByTheLowerCasedFileName) {
  const auto sound = embedded_recipe_for("SOUND.mpq");
  ASSERT_TRUE(sound);
  EXPECT_TRUE(sound->starts_with("# block_index\tflags\t"));
  EXPECT_EQ(embedded_recipe_for("sound.MPQ"), sound);
  EXPECT_TRUE(embedded_recipe_for("Patch-7.MPQ"));
  for (const char* none : {"readme.mpq", "sound", "patch-8.mpq", "sound.mpq.mpq", "patch-3.mpq "})
    EXPECT_FALSE(embedded_recipe_for(none)) << none;
}

}  // namespace
}  // namespace gf
