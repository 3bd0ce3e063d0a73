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

// The known size is read in one go; a file whose size says nothing (as in /proc) is still
// read to its end, and so is one larger than a single read.
TEST(ReadFileBytes, ReadsTheWholeFileWhateverItsReportedSize) {
  test::TempDir dir;
  std::vector<std::uint8_t> big(3 << 20);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
  test::write_file(dir / "big.bin", big);
  EXPECT_EQ(read_file_bytes(dir / "big.bin"), big);
  test::write_file(dir / "empty.bin", std::string_view(""));
  EXPECT_EQ(read_file_bytes(dir / "empty.bin"), std::vector<std::uint8_t>{});
  ASSERT_EQ(fs::file_size("/proc/self/status"), 0u);
  const auto status = read_file_bytes("/proc/self/status");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(std::string(status->begin(), status->begin() + 5), "Name:");
  EXPECT_EQ(status->back(), '\n');
  EXPECT_EQ(read_file_bytes(dir / "missing").error(), "No such file or directory");
}

}  // namespace
}  // namespace gf
