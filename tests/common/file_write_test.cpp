#include "common/file_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace gf {
namespace {

namespace fs = std::filesystem;

TEST(WriteFileAtomic, ReplacesContentsKeepsModeAndLeavesNoTemporary) {
  test::TempDir dir;
  auto target = dir / "WoW.exe";
  test::write_file(target, "old contents that are longer");
  fs::permissions(target, fs::perms(0750));
  ASSERT_TRUE(write_file_atomic(target, std::string_view("new")));
  EXPECT_EQ(test::read_text(target), "new");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0750));
  int entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(WriteFileAtomic, FailureLeavesTargetIntactAndReportsSystemText) {
  test::TempDir dir;
  auto missing = dir / "no-such-folder" / "file";
  auto r = write_file_atomic(missing, std::string_view("x"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No such file or directory");
}

TEST(CopyFileAtomic, CopiesBytesAndCreatesNewTarget) {
  test::TempDir dir;
  std::vector<std::uint8_t> bytes(100000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  test::write_file(dir / "a", bytes);
  ASSERT_TRUE(copy_file_atomic(dir / "a", dir / "b"));
  EXPECT_EQ(test::read_bytes(dir / "b"), bytes);
  auto r = copy_file_atomic(dir / "absent", dir / "c");
  ASSERT_FALSE(r);
  EXPECT_FALSE(fs::exists(dir / "c"));
}

}  // namespace
}  // namespace gf
