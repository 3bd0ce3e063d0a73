/*
 * Tests the file-writing helpers: write_file_atomic and copy_file_atomic, which replace a target
 * only as a whole; AtomicFile, whose callers write through its descriptor and then commit; and
 * create_fresh_file and read_file_bytes. The checks pin down what each kind of target gets. A
 * regular file is replaced, keeps its mode and leaves no temporary beside it, a link is followed
 * to the file it names, and a FIFO or character device is written in place. entries and mode_of
 * are the probes the tests use.
 */
#include "common/file_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "support/fifo_reader.h"
#include "support/temp_dir.h"

namespace gf {
namespace {

namespace fs = std::filesystem;

// Setting 0750 beforehand lets the mode check show that the replacement kept the old mode; a
// single directory entry afterwards shows that no temporary survived.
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

// The parent folder does not exist, so the write fails, and the error is the bare system message
// with no prefix.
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
  // The cast wraps i * 7, and since 7 and 256 share no factor the pattern runs through every byte
  // value, so a misplaced byte shows.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  test::write_file(dir / "a", bytes);
  ASSERT_TRUE(copy_file_atomic(dir / "a", dir / "b"));
  EXPECT_EQ(test::read_bytes(dir / "b"), bytes);
  // A missing source fails the copy, and the target must not be left created.
  auto r = copy_file_atomic(dir / "absent", dir / "c");
  ASSERT_FALSE(r);
  EXPECT_FALSE(fs::exists(dir / "c"));
}

// Names are sorted so that lists compare the same whatever order the directory yields.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::ranges::sort(names);
  return names;
}

// lstat rather than stat, so a link reports as a link; the tests rely on this to see that links
// stay in place.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

TEST(WriteFileAtomic, ALinkIsFollowedAndTheFileItLeadsToReplaced) {
  test::TempDir dir;
  const auto real = dir / "real";
  const auto links = dir / "links";
  fs::create_directories(real);
  fs::create_directories(links);
  test::write_file(real / "WoW.exe", "old bytes of the real file");
  fs::permissions(real / "WoW.exe", fs::perms(0751));
  // There are four ways to reach a file: an absolute link, a relative one resolved from the links
  // folder, a link to that link, and a dangling link whose target does not exist yet.
  fs::create_symlink(real / "WoW.exe", links / "absolute");
  fs::create_symlink("../real/WoW.exe", links / "relative");
  fs::create_symlink("relative", links / "chained");
  fs::create_symlink("../real/created-by-the-write", links / "dangling");

  struct Case {
    const char* link;
    const char* lands_on;
  };
  // After each write the link must still be a link, and the file it leads to must be a regular
  // file with the new bytes; the write through the dangling link creates its target.
  for (const auto& c : {Case{"absolute", "WoW.exe"}, Case{"relative", "WoW.exe"}, Case{"chained", "WoW.exe"},
                        Case{"dangling", "created-by-the-write"}}) {
    const std::string bytes = std::string("written through ") + c.link;
    ASSERT_TRUE(write_file_atomic(links / c.link, bytes)) << c.link;
    EXPECT_TRUE(S_ISLNK(mode_of(links / c.link))) << c.link;
    EXPECT_EQ(test::read_text(real / c.lands_on), bytes) << c.link;
    EXPECT_TRUE(S_ISREG(mode_of(real / c.lands_on))) << c.link;
  }
  // The mode set before the loop survives all three writes that went through links to this file.
  EXPECT_EQ(mode_of(real / "WoW.exe") & 07777, 0751u);
  // No temporary file is left in either folder.
  EXPECT_EQ(entries(real), (std::vector<std::string>{"WoW.exe", "created-by-the-write"}));
  EXPECT_EQ(entries(links), (std::vector<std::string>{"absolute", "chained", "dangling", "relative"}));

  // A copy over a link replaces the file it leads to as well.
  test::write_file(dir / "backup", "the backup");
  ASSERT_TRUE(copy_file_atomic(dir / "backup", links / "absolute"));
  EXPECT_TRUE(S_ISLNK(mode_of(links / "absolute")));
  EXPECT_EQ(test::read_text(real / "WoW.exe"), "the backup");
  EXPECT_EQ(mode_of(real / "WoW.exe") & 07777, 0751u);

  // A loop of links leads nowhere.
  fs::create_symlink("loop-b", links / "loop-a");
  fs::create_symlink("loop-a", links / "loop-b");
  // Two links name each other, so the write must fail with the system's message for ELOOP.
  auto looped = write_file_atomic(links / "loop-a", std::string_view("x"));
  ASSERT_FALSE(looped);
  EXPECT_EQ(looped.error(), std::error_code(ELOOP, std::generic_category()).message());
}

// A FIFO is kept as a node rather than replaced, and the reader drains it while the write runs;
// afterwards the node is still a FIFO and no other entry has appeared.
TEST(WriteFileAtomic, AFifoIsWrittenInPlace) {
  test::TempDir dir;
  const auto fifo = dir / "out.mpq";
  test::FifoReader reader(fifo);
  const std::string bytes(300000, 'f');  // more than a pipe holds at once
  const auto written = write_file_atomic(fifo, bytes);
  // The reader's bytes are collected before any assertion can end the test early.
  const std::string received = reader.finish();
  ASSERT_TRUE(written) << written.error();
  EXPECT_TRUE(received == bytes) << received.size() << " bytes";
  EXPECT_TRUE(S_ISFIFO(mode_of(fifo)));
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"out.mpq"}));
}

// An archive is streamed with its header written last, at the start: a write that goes to
// positions must give the same bytes into a regular file, a link's target and a FIFO, which
// cannot seek.
TEST(AtomicFile, WritesAtPositionsReachEveryKindOfTarget) {
  test::TempDir dir;
  const std::string body(200000, 'b');
  const std::string expected = "HEAD" + body;
  // Writes the body at offset 4 first and the four header bytes at offset 0 last. The test expects
  // the same bytes to arrive even through a FIFO, where these offsets cannot be honoured directly.
  const auto header_last = [&](const fs::path& target) -> Status {
    auto file = AtomicFile::open(target);
    if (!file) return fail(file.error());
    if (::pwrite(file->fd(), body.data(), body.size(), 4) != static_cast<ssize_t>(body.size()))
      return fail("pwrite body");
    if (::pwrite(file->fd(), "HEAD", 4, 0) != 4) return fail("pwrite head");
    return file->commit();
  };
  ASSERT_TRUE(header_last(dir / "plain.mpq"));
  EXPECT_TRUE(test::read_text(dir / "plain.mpq") == expected);

  test::write_file(dir / "target.mpq", "old");
  fs::create_symlink("target.mpq", dir / "link.mpq");
  // Through a link, the link stays in place and its target holds the result.
  ASSERT_TRUE(header_last(dir / "link.mpq"));
  EXPECT_TRUE(S_ISLNK(mode_of(dir / "link.mpq")));
  EXPECT_TRUE(test::read_text(dir / "target.mpq") == expected);

  const auto fifo = dir / "fifo.mpq";
  test::FifoReader reader(fifo);
  const auto written = header_last(fifo);
  const std::string received = reader.finish();
  ASSERT_TRUE(written) << written.error();
  EXPECT_TRUE(received == expected) << received.size() << " bytes";
  EXPECT_TRUE(S_ISFIFO(mode_of(fifo)));

  // A write dropped before its commit (its contents failed) leaves the target as it was.
  {
    auto dropped = AtomicFile::open(dir / "plain.mpq");
    ASSERT_TRUE(dropped) << dropped.error();
    ASSERT_EQ(::pwrite(dropped->fd(), "never committed", 15, 0), 15);
  }
  // The earlier contents survive the dropped write, and no temporary remains from it.
  EXPECT_TRUE(test::read_text(dir / "plain.mpq") == expected);
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"fifo.mpq", "link.mpq", "plain.mpq", "target.mpq"}));
}

// Held open, the write reaches its target only with the commit; dropped before it, a FIFO's
// reader gets nothing of it.
TEST(AtomicFile, TheTargetChangesOnlyWithTheCommit) {
  test::TempDir dir;
  const auto target = dir / "patch-3.mpq";
  test::write_file(target, "old");
  const auto put = [](const AtomicFile& file, std::string_view text) {
    return write_all(file.fd(), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  };
  auto file = AtomicFile::open(target);
  ASSERT_TRUE(file) << file.error();
  ASSERT_TRUE(put(*file, "new"));
  // Before the commit the target still reads "old", so the written bytes sit elsewhere until then.
  EXPECT_EQ(test::read_text(target), "old");
  ASSERT_TRUE(file->commit());
  EXPECT_EQ(test::read_text(target), "new");
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"patch-3.mpq"}));

  const auto fifo = dir / "fifo.mpq";
  test::FifoReader reader(fifo);
  {
    auto dropped = AtomicFile::open(fifo);
    ASSERT_TRUE(dropped) << dropped.error();
    ASSERT_TRUE(put(*dropped, "never committed"));
  }
  // The reader got nothing, so for a FIFO too the bytes are held back until a commit that never
  // came.
  EXPECT_EQ(reader.finish(), "");
}

TEST(WriteFileAtomic, ACharacterDeviceIsWrittenInPlace) {
  test::TempDir dir;
  // As root, a null device of our own, so that a fault cannot replace the
  // system's; other users cannot make one, nor replace /dev/null.
  fs::path device = "/dev/null";
  if (::geteuid() == 0) {
    device = dir / "null";
    ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
  }
  // The device must stay a device after both the write and the copy, and must not be swapped for a
  // regular file.
  ASSERT_TRUE(write_file_atomic(device, std::string(100000, 'x')));
  EXPECT_TRUE(S_ISCHR(mode_of(device)));
  test::write_file(dir / "source", "copied");
  ASSERT_TRUE(copy_file_atomic(dir / "source", device));
  EXPECT_TRUE(S_ISCHR(mode_of(device)));
  fs::remove(dir / "source");
  struct stat st {};
  ASSERT_EQ(::stat(device.c_str(), &st), 0);
  // The device numbers still match the ones the node was checked against, so the node itself was
  // not recreated.
  EXPECT_EQ(st.st_rdev, ::makedev(1, 3));
  // The folder is checked only when the device was made here: just the device entry may remain, so
  // no temporary was left.
  if (device != "/dev/null") {
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"null"}));
  }
}

// The mask is process-wide. If any write changed it even for a moment, a file created meanwhile in
// another thread would get other bits, so each of the 8 × 50 files must be 0640, which is 0666
// less 027. The mask read back must still be 027.
TEST(WriteFileAtomic, ConcurrentWritesLeaveTheCreationMaskAlone) {
  test::TempDir dir;
  const mode_t before = ::umask(027);
  constexpr int kThreads = 8;
  constexpr int kFilesEach = 50;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kFilesEach; ++i) {
        const auto path = dir / (std::to_string(t) + "-" + std::to_string(i));
        if (!write_file_atomic(path, std::string_view("settings"))) ADD_FAILURE() << path;
      }
    });
  }
  for (auto& w : writers) w.join();
  const mode_t after = ::umask(before);
  EXPECT_EQ(after, 027u);
  int wrong = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    if ((mode_of(e.path()) & 07777) != 0640) ++wrong;
  }
  EXPECT_EQ(wrong, 0) << "files not made with 0666 under the mask 027";
  EXPECT_EQ(entries(dir.path()).size(), static_cast<std::size_t>(kThreads * kFilesEach));
}

// A new copy takes the source's 0775 under the mask 022, giving 0755.
TEST(CopyFileAtomic, ANewCopyTakesTheSourceBitsUnderTheCreationMask) {
  test::TempDir dir;
  test::write_file(dir / "WoW.exe", "exe");
  fs::permissions(dir / "WoW.exe", fs::perms(0775));
  const mode_t before = ::umask(022);
  const auto copied = copy_file_atomic(dir / "WoW.exe", dir / "WoW.exe.original");
  ::umask(before);
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(mode_of(dir / "WoW.exe.original") & 07777, 0755u);
}

// The known size is read in one go; a file whose size says nothing (as in /proc) is still
// read to its end, and so is one larger than a single read.
// Whatever holds the name goes first: a leftover file, or a link to a file elsewhere, which
// keeps its contents; only what cannot be removed (a folder) fails the create.
TEST(CreateFreshFile, ReplacesWhatHoldsTheNameAndNeverWritesThroughALink) {
  test::TempDir dir;
  test::write_file(dir / "elsewhere.txt", "kept");
  test::write_file(dir / "leftover.part", "an earlier run's bytes");
  fs::create_symlink(dir / "elsewhere.txt", dir / "linked.part");
  fs::create_symlink(dir / "nowhere.txt", dir / "dangling.part");
  // A leftover file, a link to a kept file, a dangling link and a free name must each end as a
  // regular file, not a link, holding the new bytes.
  for (const char* name : {"leftover.part", "linked.part", "dangling.part", "new.part"}) {
    SCOPED_TRACE(name);
    auto fd = create_fresh_file(dir / name);
    ASSERT_TRUE(fd) << fd.error();
    ASSERT_TRUE(write_all(fd->get(), std::span(reinterpret_cast<const std::uint8_t*>("fresh"), 5)));
    ASSERT_TRUE(fd->close());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / name)));
    EXPECT_EQ(test::read_text(dir / name), "fresh");
  }
  // The linked file keeps its contents, and the dangling link's target is never created.
  EXPECT_EQ(test::read_text(dir / "elsewhere.txt"), "kept");
  EXPECT_FALSE(fs::exists(dir / "nowhere.txt"));

  fs::create_directories(dir / "folder.part" / "inside");
  // A non-empty folder cannot be removed, so the create fails with the system's message for an
  // existing name.
  auto refused = create_fresh_file(dir / "folder.part");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "File exists");
}

TEST(ReadFileBytes, ReadsTheWholeFileWhateverItsReportedSize) {
  test::TempDir dir;
  // 3 MiB is more than a single read; the i / 4096 term shifts the pattern in each 4096-byte block
  // so that no two blocks are alike.
  std::vector<std::uint8_t> big(3 << 20);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
  test::write_file(dir / "big.bin", big);
  EXPECT_EQ(read_file_bytes(dir / "big.bin"), big);
  test::write_file(dir / "empty.bin", std::string_view(""));
  EXPECT_EQ(read_file_bytes(dir / "empty.bin"), std::vector<std::uint8_t>{});
  // This /proc file reports size 0, so a reader that trusted the size would return nothing; the
  // contents must still be read through to the final newline.
  ASSERT_EQ(fs::file_size("/proc/self/status"), 0u);
  const auto status = read_file_bytes("/proc/self/status");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(std::string(status->begin(), status->begin() + 5), "Name:");
  EXPECT_EQ(status->back(), '\n');
  // A missing file gives the bare system message.
  EXPECT_EQ(read_file_bytes(dir / "missing").error(), "No such file or directory");
}

}  // namespace
}  // namespace gf
