#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "build_mode/client335_index.h"
#include "support/recipe_fixture.h"
#include "support/storm_archive.h"
#include "support/temp_dir.h"

// The reads of the 3.3.5a client index from several threads: its own executable, for the
// ThreadSanitizer build, which the costly listfile cases of the index's other tests stay out of.
namespace gf {
namespace {

using test::StormFile;

// Reads from several threads at once share the archives and give every file whole.
TEST(Client335Read, ReadsFromSeveralThreadsAtOnce) {
  test::TempDir dir;
  const auto data = dir / "Data";
  std::vector<StormFile> files;
  for (std::uint64_t i = 0; i < 8; ++i)
    files.push_back({"File" + std::to_string(i) + ".bin", test::mixed_bytes(i, 5000 + i * 3000)});
  test::write_storm_archive(data / "common.MPQ", files);
  auto index = Client335Index::build(data.string());
  ASSERT_TRUE(index) << index.error();
  std::vector<int> wrong(files.size(), 0);
  std::vector<std::thread> readers;
  for (std::size_t t = 0; t < files.size(); ++t) {
    readers.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        const auto& f = files[(t + static_cast<std::size_t>(round)) % files.size()];
        if (index->read(f.name) != f.data) ++wrong[t];
      }
    });
  }
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(wrong, std::vector<int>(files.size(), 0));
  EXPECT_EQ(index->cached_archive_count(), 1u);
}

}  // namespace
}  // namespace gf
