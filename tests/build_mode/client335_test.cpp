#include "build_mode/client335_index.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "mpq/allocation_meter.h"
#include "support/recipe_fixture.h"
#include "support/storm_archive.h"
#include "support/temp_dir.h"
#include "support/unanswered_fifo.h"

namespace gf {

void PrintTo(const Client335Listing& listing, std::ostream* os) {
  *os << "{" << listing.archive << ", " << listing.listed_name << "}";
}

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::bytes_of;
using test::StormFile;
using Listings = std::vector<Client335Listing>;

test::StormArchiveOptions with_listfile(std::string text) {
  test::StormArchiveOptions options;
  options.listfile_text = std::move(text);
  return options;
}

// The names of the archives the index holds, sorted.
std::vector<std::string> archive_names(const Client335Index& index) {
  std::vector<std::string> names;
  for (const auto& [name, path] : index.archives()) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(MpqKey, FullUnicodeUpperCasing) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"interface/glues/ui.blp", "INTERFACE\\GLUES\\UI.BLP"},
      {"Interface\\Glues\\UI.blp", "INTERFACE\\GLUES\\UI.BLP"},
      {"Stra\xC3\x9F" "e.txt", "STRASSE.TXT"},                 // ß becomes two letters
      {"caf\xC3\xA9/\xC3\xA0\xC3\xB1o.m2", "CAF\xC3\x89\\\xC3\x80\xC3\x91O.M2"},  // é à ñ
      {"\xEF\xAC\x81le.dbc", "FILE.DBC"},                       // the ligature ﬁ
      {"istanbul", "ISTANBUL"},                                 // no Turkish dotted capital I
      {"\xCE\xB1\xCE\xB2\xCE\xB3", "\xCE\x91\xCE\x92\xCE\x93"},  // αβγ
      {"", ""},
      {"already\\UPPER_123", "ALREADY\\UPPER_123"},
  };
  for (const auto& c : cases) EXPECT_EQ(mpq_key(c.in), c.out) << c.in;
}

TEST(Client335Build, FolderChoiceAndFailures) {
  test::TempDir dir;
  test::write_storm_archive(dir / "client/Data/common.MPQ", {{"root.txt", bytes_of("from data")}});
  // The client root leads to its "Data" folder; the data folder itself is used as it is.
  for (const auto& p : {dir / "client", dir / "client/Data"}) {
    auto index = Client335Index::build(p.string());
    ASSERT_TRUE(index) << index.error();
    EXPECT_EQ(index->read("root.txt"), bytes_of("from data")) << p;
    EXPECT_EQ(index->archives().at("common.mpq"), dir / "client/Data/common.MPQ");
  }
  test::write_file(dir / "file.txt", "not a folder");
  for (const auto& p : {(dir / "file.txt").string(), (dir / "nothing/here").string(), std::string("rel/../missing")}) {
    auto index = Client335Index::build(p);
    ASSERT_FALSE(index);
    EXPECT_EQ(index.error(), "3.3.5a client folder not found: " + p);
  }
}

TEST(Client335Build, OnlyTopLevelReadableArchivesAreIndexed) {
  test::TempDir dir;
  const auto data = dir / "Data";
  test::write_storm_archive(data / "patch.MPQ", {{"Top\\top.txt", bytes_of("top")}});
  test::write_storm_archive(data / "enUS/locale-enUS.MPQ", {{"Locale\\deep.txt", bytes_of("deep")}});
  test::write_storm_archive(data / "archive.mpq.bak", {{"bak.txt", bytes_of("bak")}});
  test::write_storm_archive(data / "nolist.mpq", {{"hidden.txt", bytes_of("hidden")}}, [] {
    test::StormArchiveOptions o;
    o.listfile = false;
    return o;
  }());
  test::write_file(data / "broken.mpq", "this is not an archive at all, but it is long enough");
  test::write_file(data / "readme.txt", "Top\\top.txt\n");
  fs::create_directories(data / "folder.mpq");

  auto index = Client335Index::build(dir.path().string());
  ASSERT_TRUE(index) << index.error();
  EXPECT_EQ(archive_names(*index), (std::vector<std::string>{"nolist.mpq", "patch.mpq"}));
  EXPECT_EQ(index->read("top/top.txt"), bytes_of("top"));
  EXPECT_FALSE(index->read("Locale\\deep.txt"));
  EXPECT_FALSE(index->read("bak.txt"));
  EXPECT_FALSE(index->read("hidden.txt"));  // no listfile: never read from
  ASSERT_EQ(index->by_path().size(), 1u);
  EXPECT_EQ(index->by_path().at("TOP\\TOP.TXT"), (Listings{{"patch.mpq", "Top\\top.txt"}}));
}

// A FIFO, or a link to one or to a device, named like an archive is no archive: the build
// and the reads pass it over without waiting for a writer that never comes.
TEST(Client335Build, SpecialFilesNamedLikeArchivesAreSkippedWithoutBlocking) {
  test::TempDir dir;
  const auto data = dir / "Data";
  test::write_storm_archive(data / "common.MPQ", {{"a.txt", bytes_of("from common")}});
  test::write_storm_archive(data / "patch.mpq", {{"b.txt", bytes_of("from patch")}});
  const test::UnansweredFifo pipe(data / "a-pipe.MPQ");  // first in byte order
  const test::UnansweredFifo outside(dir / "outside-pipe");
  fs::create_symlink(dir / "outside-pipe", data / "link.mpq");
  fs::create_symlink("/dev/zero", data / "zero.mpq");

  auto index = Client335Index::build(dir.path().string());
  ASSERT_TRUE(index) << index.error();
  EXPECT_EQ(archive_names(*index), (std::vector<std::string>{"common.mpq", "patch.mpq"}));
  EXPECT_EQ(index->read("a.txt"), bytes_of("from common"));

  // An archive that became a FIFO after the build is one that can no longer be opened.
  fs::remove(data / "patch.mpq");
  const test::UnansweredFifo replaced(data / "patch.mpq");
  EXPECT_FALSE(index->read("b.txt"));

  EXPECT_FALSE(pipe.was_needed()) << "the build waited on a FIFO";
  EXPECT_FALSE(outside.was_needed()) << "the build waited on a link to a FIFO";
  EXPECT_FALSE(replaced.was_needed()) << "the read waited on a FIFO";
}

TEST(Client335Build, EmptyDataFolderAnswersNothing) {
  test::TempDir dir;
  fs::create_directories(dir / "Data");
  auto index = Client335Index::build(dir.path().string());
  ASSERT_TRUE(index) << index.error();
  EXPECT_TRUE(index->by_path().empty());
  EXPECT_TRUE(index->archives().empty());
  EXPECT_FALSE(index->read("anything.txt"));
  EXPECT_EQ(index->cached_archive_count(), 0u);
}

TEST(Client335Build, ListfileLinesAreTrimmedNormalisedAndDecodedLossily) {
  test::TempDir dir;
  const std::string listfile =
      "  Interface\\Spaced.txt  \r\n"
      "\r\n"
      "   \n"
      "\xE3\x80\x80ideo/space.txt\xC2\xA0\n"  // U+3000 before, U+00A0 after
      "Stra\xC3\x9F" "e\\caf\xC3\xA9.blp\n"
      "Sound\\M\xC3\xBAsica\\x.wav\n"
      "bad\xFF" "byte.txt\n"
      "twice.txt\ntwice.txt";  // no line end at the end
  test::write_storm_archive(dir / "Data/common.mpq",
                            {{"INTERFACE\\SPACED.TXT", bytes_of("spaced")},
                             {"IDEO\\SPACE.TXT", bytes_of("ideo")},
                             // Stored under the listed names: the name hash folds only ASCII letters.
                             {"Stra\xC3\x9F" "e\\caf\xC3\xA9.blp", bytes_of("unicode")},
                             {"Sound\\M\xC3\xBAsica\\x.wav", bytes_of("musica")},
                             {"twice.txt", bytes_of("2")}},
                            with_listfile(listfile));
  auto index = Client335Index::build((dir / "Data").string());
  ASSERT_TRUE(index) << index.error();
  const auto& by_path = index->by_path();
  EXPECT_EQ(by_path.size(), 6u);
  EXPECT_EQ(by_path.at("INTERFACE\\SPACED.TXT"), (Listings{{"common.mpq", "Interface\\Spaced.txt"}}));
  EXPECT_EQ(by_path.count("IDEO\\SPACE.TXT"), 1u);
  EXPECT_EQ(by_path.count("BAD\xEF\xBF\xBD" "BYTE.TXT"), 1u);
  // A listfile naming a path twice lists the archive once.
  EXPECT_EQ(by_path.at("TWICE.TXT"), (Listings{{"common.mpq", "twice.txt"}}));
  // The index keys on the upper-cased path and keeps the listed spelling for the look-up.
  EXPECT_EQ(by_path.at("STRASSE\\CAF\xC3\x89.BLP"), (Listings{{"common.mpq", "Stra\xC3\x9F" "e\\caf\xC3\xA9.blp"}}));

  EXPECT_EQ(index->read("interface/spaced.txt"), bytes_of("spaced"));
  EXPECT_EQ(index->read("INTERFACE\\SPACED.TXT"), bytes_of("spaced"));
  EXPECT_EQ(index->read("Ideo/Space.txt"), bytes_of("ideo"));
  // Every spelling with the same upper-cased form reaches the file as the archive names it.
  EXPECT_EQ(index->read("stra\xC3\x9F" "e/caf\xC3\xA9.blp"), bytes_of("unicode"));
  EXPECT_EQ(index->read("STRASSE\\CAF\xC3\x89.BLP"), bytes_of("unicode"));
  EXPECT_EQ(index->read("sound/m\xC3\xBAsica/X.WAV"), bytes_of("musica"));
  EXPECT_EQ(index->read("SOUND\\M\xC3\x9ASICA\\X.WAV"), bytes_of("musica"));
  EXPECT_EQ(index->read("twice.txt"), bytes_of("2"));
}

// A listfile of the same line over and over, as a few KB of compressed repeats give: once it
// is larger than any real client's the archive is damaged and left out, at no cost; below that
// its text is held once, and each name it repeats is recorded once.
std::string repeated(std::string_view line, std::uint64_t length) {
  std::string text;
  text.reserve(length);
  while (text.size() < length) text.append(line.substr(0, length - text.size()));
  return text;
}

// `line` as often as it fits whole in `length` bytes.
std::string repeated_whole(std::string_view line, std::uint64_t length) {
  return repeated(line, length / line.size() * line.size());
}

TEST(Client335Build, AListfileLargerThanAnyClientsMakesItsArchiveDamaged) {
  const std::string over = repeated("a\\b\n", kClient335ListfileLimit + 1);
  for (const std::uint32_t flags : {test::kStormCompress | test::kStormSingleUnit, test::kStormCompress}) {
    test::TempDir dir;
    const auto data = dir / "Data";
    auto options = with_listfile(over);
    options.listfile_flags = flags;
    test::write_storm_archive(data / "common.MPQ", {{"a\\b", bytes_of("hostile")}}, options);
    test::write_storm_archive(data / "patch.MPQ", {{"c.txt", bytes_of("sound")}});
    std::optional<Result<Client335Index>> index;
    {
      const test::AllocationPeak peak;
      index = Client335Index::build(data.string());
      EXPECT_LT(peak.bytes_above_start(), 1u << 20) << "flags " << flags;
    }
    ASSERT_TRUE(*index) << (*index).error();
    EXPECT_EQ(archive_names(**index), (std::vector<std::string>{"patch.mpq"})) << "flags " << flags;
    EXPECT_FALSE((*index)->read("a\\b"));
    EXPECT_EQ((*index)->read("c.txt"), bytes_of("sound"));
  }
}

TEST(Client335Build, ARepeatedLineCostsNothing) {
  test::TempDir dir;
  const auto data = dir / "Data";
  // At the limit and no more, mostly one line; a few others come before and after it.
  std::string text = "First.txt\r\n" + repeated_whole("Sub\\Repeated.txt\r\n", kClient335ListfileLimit - 64);
  text += "first.txt\nLast.txt\nSub\\Repeated.txt";
  text += std::string(kClient335ListfileLimit - text.size(), '\n');
  ASSERT_EQ(text.size(), kClient335ListfileLimit);
  auto options = with_listfile(text);
  options.listfile_flags = test::kStormCompress | test::kStormSingleUnit;
  test::write_storm_archive(data / "common.MPQ",
                            {{"First.txt", bytes_of("1")}, {"Sub\\Repeated.txt", bytes_of("r")}, {"Last.txt", bytes_of("z")}},
                            options);
  std::optional<Result<Client335Index>> index;
  {
    const test::AllocationPeak peak;
    index = Client335Index::build(data.string());
    // The inflated listfile (and the half as much that it grew from), and little besides: no
    // copy of its text, no record for each line.
    EXPECT_LT(peak.bytes_above_start(), kClient335ListfileLimit * 3 / 2 + (2u << 20));
  }
  ASSERT_TRUE(*index) << (*index).error();
  const auto& by_path = (*index)->by_path();
  EXPECT_EQ(by_path.size(), 3u);
  EXPECT_EQ(by_path.at("FIRST.TXT"), (Listings{{"common.mpq", "First.txt"}, {"common.mpq", "first.txt"}}));
  EXPECT_EQ(by_path.at("SUB\\REPEATED.TXT"), (Listings{{"common.mpq", "Sub\\Repeated.txt"}}));
  EXPECT_EQ((*index)->read("sub/repeated.txt"), bytes_of("r"));
  EXPECT_EQ((*index)->read("FIRST.TXT"), bytes_of("1"));
  EXPECT_EQ((*index)->read("last.txt"), bytes_of("z"));
}

// The file key of an encrypted file comes from its name after the last '\': a listfile line
// written with '/' must reach the file as StormLib reads it by its '\' name, non-ASCII
// letters as listed.
TEST(Client335Read, EncryptedFilesListedWithSlashes) {
  test::TempDir dir;
  const auto data = dir / "Data";
  const std::uint32_t encrypted = test::kStormCompress | test::kStormEncrypted;
  const std::vector<StormFile> files = {
      {"Sub\\enc.dat", bytes_of("encrypted"), encrypted},
      {"Sub\\Deep\\fix.dat", test::mixed_bytes(1, 9000), encrypted | test::kStormFixKey},
      {"Sub\\caf\xC3\xA9.dat", bytes_of("encrypted, not ASCII"), encrypted},
      {"Sub\\plain.dat", bytes_of("plain"), test::kStormCompress},
  };
  test::write_storm_archive(data / "common.MPQ", files,
                            with_listfile("Sub/enc.dat\nSub/Deep\\fix.dat\nSub/caf\xC3\xA9.dat\nSub/plain.dat\n"));
  auto index = Client335Index::build(data.string());
  ASSERT_TRUE(index) << index.error();
  EXPECT_EQ(index->by_path().at("SUB\\CAF\xC3\x89.DAT"), (Listings{{"common.mpq", "Sub\\caf\xC3\xA9.dat"}}));
  for (const auto& f : files) {
    std::string slashed = f.name;
    std::ranges::replace(slashed, '\\', '/');
    ASSERT_EQ(test::storm_read_file(data / "common.MPQ", f.name), f.data) << "StormLib reads " << f.name;
    EXPECT_EQ(index->read(slashed), f.data) << slashed;
    EXPECT_EQ(index->read(f.name), f.data) << f.name;
  }
}

// One open archive serves every read: none takes a descriptor of its own, so reads go on
// when the process has none left, and one that would need to open an archive finds nothing.
TEST(Client335Read, ReadsNeedNoDescriptorOnceTheArchiveIsOpen) {
  test::TempDir dir;
  const auto data = dir / "Data";
  test::write_storm_archive(data / "common.MPQ", {{"a.txt", bytes_of("first")}, {"b.txt", test::mixed_bytes(2, 20000)}});
  test::write_storm_archive(data / "patch.MPQ", {{"c.txt", bytes_of("third")}});
  auto index = Client335Index::build(data.string());
  ASSERT_TRUE(index) << index.error();
  ASSERT_EQ(index->read("a.txt"), bytes_of("first"));

  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit lowered{256, limit.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> held;
  for (int fd; (fd = ::dup(STDERR_FILENO)) >= 0;) held.push_back(fd);
  ASSERT_EQ(errno, EMFILE);
  std::vector<std::optional<Bytes>> read;
  for (const char* path : {"b.txt", "A.TXT", "c.txt"}) read.push_back(index->read(path));
  for (const int fd : held) ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);

  EXPECT_EQ(read[0], test::mixed_bytes(2, 20000));
  EXPECT_EQ(read[1], bytes_of("first"));
  EXPECT_FALSE(read[2]);  // patch.MPQ could not be opened
  EXPECT_EQ(index->read("c.txt"), bytes_of("third"));  // and is opened once a descriptor is free
  EXPECT_EQ(index->cached_archive_count(), 2u);
}

// Several archives list the same paths; they are written in an order unlike byte order, so
// that a file system listing them as created (or in hash order) would show a different one.
struct SharedPathsClient {
  test::TempDir dir;
  fs::path data = dir / "Data";
  SharedPathsClient() {
    const auto both_and_listed = with_listfile("both.txt\nlisted-only-here.txt\n");
    test::write_storm_archive(data / "zz-last.MPQ", {{"both.txt", bytes_of("zz")}}, both_and_listed);
    test::write_storm_archive(data / "mm-middle.mpq", {{"both.txt", bytes_of("mm")}}, both_and_listed);
    test::write_storm_archive(data / "aa-first.MPQ", {{"both.txt", bytes_of("aa")}}, both_and_listed);
    test::write_storm_archive(data / "Expansion.MPQ",
                              {{"both.txt", bytes_of("expansion")}, {"listed-only-here.txt", bytes_of("in expansion")}},
                              both_and_listed);
    test::write_storm_archive(data / "lichking.MPQ", {{"only.txt", bytes_of("lk")}});
  }
};

TEST(Client335Read, ArchivesAreTriedInByteOrderOfTheirFileNames) {
  SharedPathsClient client;
  auto index = Client335Index::build(client.data.string());
  ASSERT_TRUE(index) << index.error();
  // 'E' sorts before 'a': byte order, not letter order.
  EXPECT_EQ(index->by_path().at("BOTH.TXT"), (Listings{{"expansion.mpq", "both.txt"},
                                                       {"aa-first.mpq", "both.txt"},
                                                       {"mm-middle.mpq", "both.txt"},
                                                       {"zz-last.mpq", "both.txt"}}));
  EXPECT_EQ(index->read("both.txt"), bytes_of("expansion"));
  // The first archives list a file that they do not hold: the next one in order gives it.
  fs::remove(client.data / "Expansion.MPQ");
  auto without_expansion = Client335Index::build(client.data.string());
  ASSERT_TRUE(without_expansion) << without_expansion.error();
  EXPECT_EQ(without_expansion->read("both.txt"), bytes_of("aa"));
  EXPECT_FALSE(without_expansion->read("listed-only-here.txt"));
  EXPECT_FALSE(without_expansion->read("unlisted.txt"));
}

// A reader that knows the size it needs passes over a copy that declares more, as over one
// that the archive does not hold, named archive or not.
TEST(Client335Read, TheArchiveARecipeNamesWinsWhenItHoldsTheFile) {
  SharedPathsClient client;
  auto index = Client335Index::build(client.data.string());
  ASSERT_TRUE(index) << index.error();
  struct Case {
    const char* path;
    const char* archive;
    std::optional<std::string> expected;
    std::uint64_t largest = kMpqAnySize;
  };
  const Case cases[] = {
      {"both.txt", "zz-last", "zz"},
      {"both.txt", "MM-Middle", "mm"},                      // ASCII case ignored
      {"both.txt", "mm-middle.mpq", "expansion"},           // a stem, not a file name
      {"both.txt", "zz", "expansion"},                      // no prefix match
      {"both.txt", "nowhere", "expansion"},                 // unknown archive: byte order
      {"both.txt", "", "expansion"},
      {"listed-only-here.txt", "aa-first", "in expansion"},  // listed there but not held
      {"only.txt", "lichking", "lk"},
      {"only.txt", "common", "lk"},
      {"unlisted.txt", "aa-first", std::nullopt},
      {"both.txt", "", "expansion", 9},
      {"both.txt", "", "aa", 8},
      {"both.txt", "Expansion", "aa", 8},
      {"both.txt", "zz-last", "zz", 2},
      {"both.txt", "", std::nullopt, 1},
      {"listed-only-here.txt", "", "in expansion", 12},
      {"listed-only-here.txt", "", std::nullopt, 11},
  };
  for (const auto& c : cases) {
    const auto bytes = index->read(c.path, c.archive, c.largest);
    EXPECT_EQ(bytes, c.expected ? std::optional(bytes_of(*c.expected)) : std::nullopt)
        << c.path << " " << c.archive << " " << c.largest;
  }
}

TEST(Client335Read, ArchiveNamesIgnoreAsciiCase) {
  test::TempDir dir;
  const auto data = dir / "Data";
  test::write_storm_archive(data / "common.MPQ", {{"same.txt", bytes_of("upper ext")}});
  test::write_storm_archive(data / "common.mpq", {{"same.txt", bytes_of("lower")}});
  test::write_storm_archive(data / "COMMON.mpq", {{"same.txt", bytes_of("upper stem")}});
  auto index = Client335Index::build(data.string());
  ASSERT_TRUE(index) << index.error();
  ASSERT_EQ(index->archives().size(), 1u);
  // In byte order "common.mpq" comes last, so its path is the one kept.
  EXPECT_EQ(index->archives().at("common.mpq"), data / "common.mpq");
  EXPECT_EQ(index->by_path().at("SAME.TXT"), Listings(3, {"common.mpq", "same.txt"}));
  EXPECT_EQ(index->read("same.txt"), bytes_of("lower"));
  EXPECT_EQ(index->read("same.txt", "COMMON"), bytes_of("lower"));
}

TEST(Client335Read, OpenArchivesAreCachedAndReused) {
  test::TempDir dir;
  const auto data = dir / "Data";
  test::write_storm_archive(data / "one.mpq", {{"a.txt", bytes_of("first file")}, {"b.txt", bytes_of("second file")}});
  test::write_storm_archive(data / "two.mpq", {{"c.txt", bytes_of("third file")}});
  auto index = Client335Index::build(data.string());
  ASSERT_TRUE(index) << index.error();
  EXPECT_EQ(index->cached_archive_count(), 0u);  // the build keeps nothing open

  EXPECT_FALSE(index->read("not-listed.txt"));
  EXPECT_EQ(index->cached_archive_count(), 0u);

  EXPECT_EQ(index->read("a.txt"), bytes_of("first file"));
  EXPECT_EQ(index->cached_archive_count(), 1u);
  // With the file gone from disk, only the cached handle can still serve reads.
  fs::remove(data / "one.mpq");
  EXPECT_EQ(index->read("b.txt"), bytes_of("second file"));
  EXPECT_EQ(index->read("A.TXT"), bytes_of("first file"));
  EXPECT_EQ(index->cached_archive_count(), 1u);

  // An archive that can no longer be opened yields nothing.
  fs::remove(data / "two.mpq");
  EXPECT_FALSE(index->read("c.txt"));
  EXPECT_EQ(index->cached_archive_count(), 1u);

  // The cache moves with the index.
  Client335Index moved = std::move(*index);
  EXPECT_EQ(moved.read("b.txt"), bytes_of("second file"));
  EXPECT_EQ(moved.cached_archive_count(), 1u);
}

}  // namespace
}  // namespace gf
