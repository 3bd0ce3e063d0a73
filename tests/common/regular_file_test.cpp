/*
 * Tests the guards against nodes that are not regular files. read_regular_file,
 * refuse_non_regular, open_regular_file and copy_file_atomic must each refuse a FIFO, a link to
 * one, a character device, a socket and a folder with the same message, while regular files and
 * links to them pass. A missing target is an error for reading but not a refusal for
 * refuse_non_regular, and read_regular_file can also be given a byte cap.
 */
#include "common/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "common/file_write.h"
#include "support/temp_dir.h"
#include "support/unanswered_fifo.h"

namespace gf {
namespace {

namespace fs = std::filesystem;

TEST(RegularFile, EveryOtherKindOfNodeIsRefusedByName) {
  test::TempDir dir;
  test::UnansweredFifo fifo(dir / "fifo");
  fs::create_directories(dir / "folder");
  // A bound Unix socket leaves a socket node at the path; the path and its terminator must fit in
  // sun_path, which is checked before the copy.
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (dir / "socket").string();
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink(dir / "fifo", dir / "link-to-fifo");

  struct Case {
    fs::path path;
    std::string refusal;
  };
  // Each refusal names the kind of node, except the folder, which gives the system's message for a
  // directory.
  const Case cases[] = {
      {dir / "fifo", "not a regular file (FIFO)"},
      {dir / "link-to-fifo", "not a regular file (FIFO)"},
      {"/dev/null", "not a regular file (character device)"},
      {dir / "socket", "not a regular file (socket)"},
      {dir / "folder", "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    const auto read = read_regular_file(c.path);
    // Each result is turned into one string, so a call that wrongly succeeds shows up as the word
    // for its success instead of a refusal.
    EXPECT_EQ(read ? std::string("read") : read.error(), c.refusal);
    const auto write_target = refuse_non_regular(c.path);
    EXPECT_EQ(write_target ? std::string("accepted") : write_target.error(), c.refusal);
    // A FIFO opened for writing in the usual way would wait for a reader.
    const auto overwritten = open_regular_file(c.path, OpenFor::Writing);
    EXPECT_EQ(overwritten ? std::string("opened") : overwritten.error(), c.refusal);
    const auto copied = copy_file_atomic(c.path, dir / "copy");
    EXPECT_EQ(copied ? std::string("copied") : copied.error(), c.refusal);
    // A refused copy must not create its target.
    EXPECT_FALSE(fs::exists(dir / "copy"));
  }
  ::close(sock);
}

TEST(RegularFile, RegularFilesAndLinksToThemAreReadAndAMissingTargetIsNoRefusal) {
  test::TempDir dir;
  test::write_file(dir / "file", "contents");
  fs::create_symlink(dir / "file", dir / "link");
  for (const char* name : {"file", "link"}) {
    const auto read = read_regular_file(dir / name);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(std::string(read->begin(), read->end()), "contents");
    EXPECT_TRUE(refuse_non_regular(dir / name));
    // The descriptor is handed back in ordinary blocking mode.
    auto fd = open_regular_file(dir / name);
    ASSERT_TRUE(fd) << fd.error();
    EXPECT_EQ(::fcntl(fd->get(), F_GETFL) & O_NONBLOCK, 0);
  }
  EXPECT_EQ(read_regular_file(dir / "missing").error(), "No such file or directory");
  // refuse_non_regular refuses only a node of the wrong kind, so a missing path and a dangling
  // link both pass.
  EXPECT_TRUE(refuse_non_regular(dir / "missing"));
  fs::create_symlink(dir / "missing", dir / "dangling");
  EXPECT_TRUE(refuse_non_regular(dir / "dangling"));
}

TEST(RegularFile, AReadWithACapRefusesAFileLargerThanTheCap) {
  test::TempDir dir;
  test::write_file(dir / "file", "0123456789");
  // The cap is inclusive: the 10-byte file passes a cap of 10 and fails a cap of 9 with a message
  // that names the cap.
  const auto at_cap = read_regular_file(dir / "file", 10);
  ASSERT_TRUE(at_cap) << at_cap.error();
  EXPECT_EQ(std::string(at_cap->begin(), at_cap->end()), "0123456789");
  EXPECT_EQ(read_regular_file(dir / "file", 9).error(), "larger than 9 bytes");
  // A file whose size says nothing (0 here) is held to the cap by what it yields.
  const auto status = read_regular_file("/proc/self/status");
  ASSERT_TRUE(status) << status.error();
  ASSERT_GT(status->size(), 16u);
  EXPECT_EQ(read_regular_file("/proc/self/status", 16).error(), "larger than 16 bytes");
}

}  // namespace
}  // namespace gf
