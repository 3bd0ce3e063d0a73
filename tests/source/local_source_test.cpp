/*
 * Tests safe_join and LocalSource, a file source rooted at a folder on disk. The covered behaviour
 * is joining names under the root, display text, size, exists and list (including symbolic links
 * and link loops), fetch into a game folder with a cancel flag and progress reports, and read with
 * its error texts. Each test builds a tree in a TempDir, constructs a LocalSource on it and
 * compares results against fixed expectations.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <tuple>
#include <vector>

#include "source/local_source.h"
#include "support/progress_recorder.h"
#include "support/temp_dir.h"
#include "support/unanswered_fifo.h"

namespace gf {
namespace {

namespace fs = std::filesystem;

using Report = test::ProgressReport;

using test::recorder;

// Leading ".." components are dropped at the root instead of climbing out of it, so
// "../../etc/passwd" lands at root/etc/passwd. Doubled slashes and "." vanish, and a trailing
// slash leaves no empty component. An absolute name is taken as relative to the root, and an empty
// name or ".." alone gives the root itself.
TEST(SafeJoin, NeverLeavesTheFolder) {
  const fs::path root = "/srv/root";
  struct Case {
    const char* name;
    fs::path expected;
  };
  const Case cases[] = {
      {"../../etc/passwd", root / "etc" / "passwd"},
      {"a//b/./c/", root / "a" / "b" / "c"},
      {"/x", root / "x"},
      {"..", root},
      {"", root},
      {"1172/Data/patch-3.mpq", root / "1172" / "Data" / "patch-3.mpq"},
  };
  // Streaming the name into the failure message shows which case broke.
  for (const auto& c : cases) EXPECT_EQ(safe_join(root, c.name), c.expected) << c.name;
}

// Only the forward slash splits a name on this platform, so "a\\b" stays one component directly
// under the root.
TEST(SafeJoin, BackslashIsAnOrdinaryCharacter) {
  const auto joined = safe_join("/srv/root", "a\\b");
  EXPECT_EQ(joined.parent_path(), fs::path("/srv/root"));
  EXPECT_EQ(joined.filename().native(), "a\\b");
}

// The root ends in a lone 0xFF byte that is not valid text, and both describe and locate return it
// replaced by a substitute sequence. locate also joins the name under the root first, so the
// leading ".." is dropped.
TEST(LocalSource, DescribesRootAndLocatesNamesAsDisplayText) {
  LocalSource source(fs::path("/srv/mods\xff"));
  EXPECT_EQ(source.describe(), "/srv/mods\xEF\xBF\xBD");
  EXPECT_EQ(source.locate("../1172/realmlist.wtf"), "/srv/mods\xEF\xBF\xBD/1172/realmlist.wtf");
}

// size reports any node, so a folder gives its own stat size, which varies by file system and is
// therefore compared against stat. exists is true only for regular files. The 16 is the length of
// "set realmlist x\n".
TEST(LocalSource, SizeAndExistsOfFileFolderAndMissingName) {
  test::TempDir dir;
  test::write_file(dir / "1172" / "realmlist.wtf", "set realmlist x\n");
  LocalSource source(dir.path());

  EXPECT_EQ(source.size("1172/realmlist.wtf"), 16u);
  EXPECT_TRUE(source.exists("1172/realmlist.wtf"));

  struct stat st {};
  // An assertion, because the expected folder size below depends on this stat call.
  ASSERT_EQ(::stat((dir / "1172").c_str(), &st), 0);
  EXPECT_EQ(source.size("1172"), static_cast<std::uint64_t>(st.st_size));
  EXPECT_FALSE(source.exists("1172"));

  EXPECT_EQ(source.size("1172/nope"), std::nullopt);
  EXPECT_FALSE(source.exists("1172/nope"));
}

// Links are resolved, so b.dll exists with its target's 3 bytes. The dangling link neither exists
// nor has a size, and list leaves it out. list descends the folder link, so the same a.dll appears
// under both linked/ and real/.
TEST(LocalSource, SymbolicLinksAreFollowed) {
  test::TempDir dir;
  test::write_file(dir / "real" / "a.dll", "abc");
  fs::create_directory_symlink(dir / "real", dir / "linked");
  fs::create_symlink(dir / "real" / "a.dll", dir / "b.dll");
  fs::create_symlink(dir / "missing", dir / "dangling");
  LocalSource source(dir.path());

  EXPECT_TRUE(source.exists("b.dll"));
  EXPECT_EQ(source.size("b.dll"), 3u);
  EXPECT_FALSE(source.exists("dangling"));
  EXPECT_EQ(source.size("dangling"), std::nullopt);
  EXPECT_EQ(source.list(""), (std::vector<std::string>{"b.dll", "linked/a.dll", "real/a.dll"}));
}

// up leads back to original and self to itself, so both would re-enter a folder already on their
// own chain and add nothing. one and two both lead to shared, which lies on neither chain, so
// x.dll is listed under each name.
TEST(LocalSource, ListFollowsEachFolderLinkOnceOnItsChain) {
  // A link back to a folder above it would otherwise be listed again inside itself,
  // down to the longest path the system takes: the same files under ever longer names.
  test::TempDir dir;
  test::write_file(dir / "original" / "realmlist.wtf", "1");
  test::write_file(dir / "original" / "Data" / "sound.MPQ", "2");
  fs::create_directory_symlink(dir / "original", dir / "original" / "Data" / "up");
  fs::create_directory_symlink(".", dir / "original" / "self");
  test::write_file(dir / "shared" / "x.dll", "3");
  fs::create_directory_symlink(dir / "shared", dir / "original" / "one");
  fs::create_directory_symlink(dir / "shared", dir / "original" / "two");
  LocalSource source(dir.path());

  EXPECT_EQ(source.list("original"),
            (std::vector<std::string>{"original/Data/sound.MPQ", "original/one/x.dll", "original/realmlist.wtf",
                                      "original/two/x.dll"}));
}

// list returns files only, walking down into subfolders, so the empty folder contributes nothing.
// Results are sorted by byte value, which puts "A" (0x41) before "a" (0x61). The prefix is copied
// into each result exactly as given.
TEST(LocalSource, ListIsSortedBytewiseWithPrefixAsGiven) {
  test::TempDir dir;
  test::write_file(dir / "p" / "b", "1");
  test::write_file(dir / "p" / "a" / "z", "2");
  test::write_file(dir / "p" / "A", "3");
  test::write_file(dir / "original" / "realmlist.wtf", "4");
  test::write_file(dir / "original" / "Data" / "sound.MPQ", "5");
  test::write_file(dir / "original" / "realmlist.wtf.bak", "6");
  fs::create_directories(dir / "original" / "empty");
  LocalSource source(dir.path());

  EXPECT_EQ(source.list("p"), (std::vector<std::string>{"p/A", "p/a/z", "p/b"}));
  EXPECT_EQ(source.list("original"), (std::vector<std::string>{"original/Data/sound.MPQ", "original/realmlist.wtf",
                                                               "original/realmlist.wtf.bak"}));
  // The leading slash is kept in the output even though the lookup under the root ignores it.
  EXPECT_EQ(source.list("/original/Data"), (std::vector<std::string>{"/original/Data/sound.MPQ"}));
  EXPECT_TRUE(source.list("no-such-prefix").empty());
  EXPECT_TRUE(source.list("p/b").empty());  // a file is not a folder to list
}

// The same error text covers a folder and a missing file. Nothing is created at the destination,
// not even its parent folders.
TEST(LocalSourceFetch, MissingOrFolderSourceIsReportedByName) {
  test::TempDir dir;
  fs::create_directories(dir / "src" / "1172" / "Data");
  LocalSource source(dir / "src");
  for (const char* name : {"1172/Data", "1172/Data/patch-3.mpq"}) {
    auto r = source.fetch(name, dir / "game" / "x", make_cancel_flag(), nullptr);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error(), std::string("source file missing: ") + name);
  }
  EXPECT_FALSE(fs::exists(dir / "game"));
}

TEST(LocalSourceFetch, CopiesIntoNewFoldersAndReportsWritten) {
  test::TempDir dir;
  std::vector<std::uint8_t> bytes(700000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
  test::write_file(dir / "src" / "1172" / "Data" / "patch-3.mpq", bytes);
  LocalSource source(dir / "src");
  const auto dest = dir / "game" / "Data" / "patch-3.mpq";

  std::vector<Report> reports;
  auto r = source.fetch("1172/Data/patch-3.mpq", dest, make_cancel_flag(), recorder(reports));
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(*r);
  EXPECT_EQ(test::read_bytes(dest), bytes);
  EXPECT_FALSE(fs::exists(dir / "game" / "Data" / "patch-3.mpq.part"));
  EXPECT_EQ(reports, (std::vector<Report>{{700000, true, 700000}}));
}

// Both files are 9 bytes long, so the destination counts as up to date without comparing contents.
// Because that check happens before the cancel flag is read, the fetch succeeds even when
// cancelled, sends no report and rewrites nothing.
TEST(LocalSourceFetch, SameLengthCountsAsUpToDateEvenWhenCancelled) {
  test::TempDir dir;
  test::write_file(dir / "src" / "nampower.dll", "new bytes");
  test::write_file(dir / "game" / "nampower.dll", "old bytes");
  LocalSource source(dir / "src");
  for (bool cancelled : {false, true}) {
    auto cancel = make_cancel_flag();
    cancel->store(cancelled);
    std::vector<Report> reports;
    auto r = source.fetch("nampower.dll", dir / "game" / "nampower.dll", cancel, recorder(reports));
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(*r);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(test::read_text(dir / "game" / "nampower.dll"), "old bytes");
  }
}

// The destination's parent folders are created before cancellation is noticed, but no file and no
// report follow.
TEST(LocalSourceFetch, CancelledBeforeFirstChunkLeavesOnlyTheFolders) {
  test::TempDir dir;
  test::write_file(dir / "src" / "1172" / "Data" / "sound.MPQ", "sound data");
  LocalSource source(dir / "src");
  auto cancel = make_cancel_flag();
  cancel->store(true);

  std::vector<Report> reports;
  auto r = source.fetch("1172/Data/sound.MPQ", dir / "game" / "Data" / "sound.MPQ", cancel, recorder(reports));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "cancelled");
  EXPECT_TRUE(fs::is_directory(dir / "game" / "Data"));
  EXPECT_TRUE(fs::is_empty(dir / "game" / "Data"));
  EXPECT_TRUE(reports.empty());

  // An existing destination of another length stays untouched as well.
  test::write_file(dir / "game" / "Data" / "sound.MPQ", "old");
  r = source.fetch("1172/Data/sound.MPQ", dir / "game" / "Data" / "sound.MPQ", cancel, nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "cancelled");
  EXPECT_EQ(test::read_text(dir / "game" / "Data" / "sound.MPQ"), "old");
  EXPECT_FALSE(fs::exists(dir / "game" / "Data" / "sound.MPQ.part"));
}

// The error carries the name exactly as given, unresolved, followed by the system's own reason.
TEST(LocalSourceRead, ReturnsBytesOrNamesTheMissingFile) {
  test::TempDir dir;
  test::write_file(dir / "1172" / "realmlist.wtf", "set realmlist a\n");
  LocalSource source(dir.path());
  auto bytes = source.read("1172/realmlist.wtf");
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "set realmlist a\n");

  auto missing = source.read("1172/../nope.txt");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "source file missing: 1172/../nope.txt: No such file or directory");
}

// The FIFO has no writer, so opening it for reading could block. read refuses it by its file type,
// both directly and through a link, while fetch gives only the shorter "source file missing" text.
// No destination folder is created.
TEST(LocalSourceRead, ANodeThatIsNotARegularFileIsRefusedWithoutWaiting) {
  test::TempDir dir;
  test::UnansweredFifo fifo(dir / "1172" / "realmlist.wtf");
  fs::create_symlink(fifo.path(), dir / "linked.wtf");
  LocalSource source(dir.path());
  for (const char* name : {"1172/realmlist.wtf", "linked.wtf"}) {
    SCOPED_TRACE(name);
    auto read = source.read(name);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), std::string("source file missing: ") + name + ": not a regular file (FIFO)");
    auto fetched = source.fetch(name, dir / "game" / "realmlist.wtf", make_cancel_flag(), nullptr);
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error(), std::string("source file missing: ") + name);
  }
  EXPECT_FALSE(fs::exists(dir / "game"));
  // A folder gives the system's own word for it, as a read of it always did.
  auto folder = source.read("1172");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "source file missing: 1172: Is a directory");
}

// ensure reports success for any name. The relative root "mods" is resolved against the working
// folder at each call rather than at construction, because the source was made before the folder
// changed. The result is stored so the working folder is restored before anything is asserted.
TEST(LocalSource, EnsureAlwaysSucceedsAndRelativeRootFollowsWorkingFolder) {
  test::TempDir dir;
  test::write_file(dir / "mods" / "dxvk.conf", "dxgi.x = 1\n");
  LocalSource source("mods");
  EXPECT_TRUE(source.ensure("anything", make_cancel_flag(), nullptr));

  const auto previous = fs::current_path();
  fs::current_path(dir.path());
  const bool found = source.exists("dxvk.conf");
  fs::current_path(previous);
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace gf
