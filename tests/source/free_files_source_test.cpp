/*
 * Drives FreeFilesSource end to end against a local HTTP server. Each test splits zips into parts
 * under a served folder and writes a JSON manifest that names the parts with their sizes and
 * SHA-256 digests. It then calls ensure, read, fetch, size, exists or list and checks the cache
 * tree, the marker files, the requests the server saw and the progress reports. The fixture's
 * members are built in declaration order, so the served folder and the noise exist before the
 * server and the zips that use them.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "free_files_zip_fixture.h"
#include "source/free_files_source.h"
#include "source/sha256.h"
#include "source/transfer.h"
#include "support/folder_flock.h"
#include "support/http_server.h"
#include "support/progress_recorder.h"
#include "support/temp_dir.h"
#include "support/test_http_clients.h"
#include "support/unanswered_fifo.h"

namespace gf {
namespace {

namespace fs = std::filesystem;
using test::HttpServer;
using test::TempDir;
using test::ZipEntry;

using Report = test::ProgressReport;

// Hashes in one call, giving the same lowercase hex that the manifest records.
std::string digest_of(std::span<const std::uint8_t> bytes) {
  Sha256 sha;
  sha.update(bytes);
  return sha.finish_hex();
}

// Fills `size` bytes with xorshift steps from a state derived from `seed`, so the same seed gives
// the same bytes on every run.
std::vector<std::uint8_t> noise(std::size_t size, unsigned seed) {
  std::vector<std::uint8_t> v(size);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return v;
}

class FreeFilesTest : public ::testing::Test {
 protected:
  // Splits `zip` into parts served below /parts/ and returns the archive record.
  FreeArchive publish(const std::string& name, const std::vector<std::uint8_t>& zip,
                      const std::vector<std::size_t>& part_sizes) {
    // The record carries the whole zip's digest and size; the loop appends each part with its URL
    // on the test server, its size and its digest.
    FreeArchive archive{name, {}, digest_of(zip), zip.size()};
    std::size_t off = 0;
    for (std::size_t i = 0; i < part_sizes.size(); ++i) {
      // Copies the next part_sizes[i] bytes. Callers pass sizes that add up to zip.size(), and the
      // check after the loop fails the test otherwise.
      const std::vector<std::uint8_t> piece(zip.begin() + static_cast<std::ptrdiff_t>(off),
                                            zip.begin() + static_cast<std::ptrdiff_t>(off + part_sizes[i]));
      off += part_sizes[i];
      // Parts are named like parts/patch-3.z1, z2 and so on, numbered from 1 in order; the request
      // lists in the tests expect these paths.
      const std::string rel = "parts/" + name + ".z" + std::to_string(i + 1);
      test::write_file(www_ / rel, piece);
      archive.parts.push_back({server_.url(rel), piece.size(), digest_of(piece)});
    }
    EXPECT_EQ(off, zip.size()) << "the parts must cover the zip";
    return archive;
  }

  // Writes manifest.json in the shape the source parses: {"archives": [{name, parts: [{url, size,
  // sha256}], sha256, size}]}.
  void write_manifest(const std::vector<FreeArchive>& archives) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& a : archives) {
      nlohmann::json parts = nlohmann::json::array();
      for (const auto& p : a.parts) parts.push_back({{"url", p.url}, {"size", p.size}, {"sha256", p.sha256}});
      list.push_back({{"name", a.name}, {"parts", parts}, {"sha256", a.sha256}, {"size", a.size}});
    }
    test::write_file(www_ / "manifest.json", nlohmann::json{{"archives", list}}.dump());
  }

  // A failed creation shows its error in the test output.
  std::shared_ptr<FreeFilesSource> make_source() const {
    auto made = FreeFilesSource::create(server_.url("manifest.json"), cache(), test::patient_client());
    EXPECT_TRUE(made) << made.error();
    return *made;
  }

  // The usual published tree: patch-3 in three parts, sound in one.
  void publish_standard() {
    // For a zip of N bytes the parts are 100, 2000 and N-2100 bytes, so boundaries fall early and
    // the last part carries most of x.blp.
    patch3_ = publish("patch-3", patch3_zip_, {100, 2000, patch3_zip_.size() - 2100});
    sound_ = publish("sound", sound_zip_, {sound_zip_.size()});
    write_manifest({patch3_, sound_});
  }

  // Lies two levels below home_, so tree_of(home_) shows anything written outside it.
  fs::path cache() const { return home_ / "cache" / "free-files"; }
  std::vector<std::string> get_requests() const { return server_.requests(); }
  ProgressFn recorder() { return progress_.fn(); }

  TempDir www_;
  TempDir home_;
  // Declared after www_ so that folder exists when the server is built. Likewise progress_
  // precedes reports_, which refers into it, and blp_ precedes patch3_zip_, which copies it.
  HttpServer server_{www_.path()};
  CancelFlag cancel_ = make_cancel_flag();
  test::ProgressRecorder progress_;
  std::vector<Report>& reports_ = progress_.reports;
  std::vector<std::uint8_t> blp_ = noise(1500000, 1);
  std::vector<std::uint8_t> patch3_zip_ =
      test::make_zip({{"Interface/x.blp", std::string(blp_.begin(), blp_.end()), ZipEntry::Kind::File, 0},
                      {"Interface/readme.txt", "read me"},
                      {"World/", "", ZipEntry::Kind::Folder}});
  std::vector<std::uint8_t> sound_zip_ = test::make_zip({{"a.wav", "wave"}});
  FreeArchive patch3_;
  FreeArchive sound_;
};

TEST(FreeFilesCreate, RefusesABlankManifestUrlAndKeepsTheUrlAsGiven) {
  for (const char* url : {"  \t ", "\xE2\x80\x83\xC2\xA0"}) {  // ASCII, or an em and a no-break space
    auto blank = FreeFilesSource::create(url, "/tmp/cache");
    // Whitespace in the ASCII sense and in the Unicode sense both count as blank.
    ASSERT_FALSE(blank) << url;
    EXPECT_EQ(blank.error(), "free-files manifest URL must not be empty");
  }
  auto made = FreeFilesSource::create(" http://h/manifest.json ", "/tmp/cache");
  ASSERT_TRUE(made);
  // Only the blank check trims; the stored URL keeps its spaces.
  EXPECT_EQ((*made)->describe(), " http://h/manifest.json ");
  // locate joins the name to the cache folder.
  EXPECT_EQ((*made)->locate("patch-3/a/b.blp"), "/tmp/cache/patch-3/a/b.blp");
  // The marker sits beside the archive's folder as a hidden file named .<archive>.complete.
  EXPECT_EQ(complete_marker_path("/tmp/cache", "patch-3"), fs::path("/tmp/cache/.patch-3.complete"));
}

TEST_F(FreeFilesTest, EnsureDownloadsVerifiesExtractsAndMarks) {
  publish_standard();
  auto source = make_source();
  // A trailing slash after the archive name still selects patch-3.
  auto st = source->ensure("patch-3/", cancel_, recorder());
  ASSERT_TRUE(st) << st.error();

  EXPECT_EQ(test::read_bytes(cache() / "patch-3" / "Interface" / "x.blp"), blp_);
  EXPECT_EQ(test::read_text(cache() / "patch-3" / "Interface" / "readme.txt"), "read me");
  // The marker holds exactly the archive's manifest digest.
  EXPECT_EQ(test::read_text(complete_marker_path(cache(), "patch-3")), patch3_.sha256);
  // Only the extracted folder and the marker remain; the .patch-3.zip download and the .patch-3.x
  // folder that other tests see after failures are gone.
  EXPECT_EQ(test::tree_of(cache()),
            (std::vector<std::string>{".patch-3.complete", "patch-3/", "patch-3/Interface/",
                                      "patch-3/Interface/readme.txt", "patch-3/Interface/x.blp", "patch-3/World/"}));
  // The manifest comes first, then the parts in manifest order.
  EXPECT_EQ(get_requests(), (std::vector<std::string>{"GET /manifest.json", "GET /parts/patch-3.z1",
                                                      "GET /parts/patch-3.z2", "GET /parts/patch-3.z3"}));
  const std::uint64_t total = patch3_zip_.size();
  ASSERT_GE(reports_.size(), 2u);
  EXPECT_EQ(reports_.back(), (Report{total, true, total}));
  // Every report except the last carries the total, and report i has done at least (i+1) steps'
  // worth of bytes, so no report comes early.
  for (std::size_t i = 0; i + 1 < reports_.size(); ++i) {
    EXPECT_EQ(reports_[i].total, total);
    EXPECT_GE(reports_[i].done, (i + 1) * kProgressStep);
  }
}

TEST_F(FreeFilesTest, ACompleteArchiveIsServedFromTheCacheWithoutDownloading) {
  publish_standard();
  ASSERT_TRUE(make_source()->ensure("patch-3", cancel_, recorder()));
  server_.clear_requests();
  reports_.clear();

  // A new run loads the manifest once and finds the marker.
  auto second_run = make_source();
  // A fresh source must fetch the manifest, but the marker with the matching digest spares it the
  // parts.
  ASSERT_TRUE(second_run->ensure("patch-3/", cancel_, recorder()));
  EXPECT_EQ(get_requests(), (std::vector<std::string>{"GET /manifest.json"}));
  server_.clear_requests();
  // Within one source, no request at all.
  ASSERT_TRUE(second_run->ensure("PATCH-3/Interface/x.blp", cancel_, recorder()));
  auto read = second_run->read("patch-3/Interface/readme.txt");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(std::string(read->begin(), read->end()), "read me");
  EXPECT_TRUE(get_requests().empty());
  EXPECT_TRUE(reports_.empty()) << "a complete archive reports nothing";
}

TEST_F(FreeFilesTest, TheMarkerMustHoldTheManifestsDigest) {
  publish_standard();
  auto source = make_source();
  ASSERT_TRUE(source->ensure("sound", cancel_, recorder()));
  const auto marker = complete_marker_path(cache(), "sound");

  test::write_file(marker, sound_.sha256 + "\n");  // white space around it is fine
  server_.clear_requests();
  ASSERT_TRUE(source->ensure("sound", cancel_, recorder()));
  EXPECT_TRUE(get_requests().empty());

  // An upper-case copy of the digest does not count as a match, so the archive is fetched again.
  std::string upper = sound_.sha256;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  test::write_file(marker, upper);
  // A stray file shows whether the folder is rebuilt or only patched.
  test::write_file(cache() / "sound" / "stale.txt", "from an older archive");
  ASSERT_TRUE(source->ensure("sound", cancel_, recorder()));
  // This source has already loaded the manifest, so only the part is requested.
  EXPECT_EQ(get_requests(), (std::vector<std::string>{"GET /parts/sound.z1"}));
  EXPECT_FALSE(fs::exists(cache() / "sound" / "stale.txt")) << "the old folder is replaced";
  EXPECT_EQ(test::read_text(cache() / "sound" / "a.wav"), "wave");
  EXPECT_EQ(test::read_text(marker), sound_.sha256);
}

// A marker that is no regular file (a FIFO, or a link to one) cannot be read as text: the
// archive is not complete, is fetched again and gets a plain marker, and the FIFO is never
// waited on, neither for the read nor for the write.
TEST_F(FreeFilesTest, AMarkerThatIsNoRegularFileIsReplacedWithoutWaiting) {
  publish_standard();
  const auto marker = complete_marker_path(cache(), "sound");
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "a link to a FIFO" : "a FIFO");
    fs::remove(marker);  // whatever the case before left there
    // Each round starts from a real complete archive, then swaps its marker for a FIFO or for a
    // link to one.
    ASSERT_TRUE(make_source()->ensure("sound", cancel_, recorder()));
    fs::remove(marker);
    // In the linked round the FIFO lives under home_, outside the cache, and the marker path is a
    // symbolic link to it.
    const test::UnansweredFifo fifo(linked ? home_ / "fifo" : marker);
    if (linked) fs::create_symlink(fifo.path(), marker);
    server_.clear_requests();
    // A new source reloads the manifest, so the expected requests are the manifest and the one
    // part.
    auto st = make_source()->ensure("sound", cancel_, recorder());
    ASSERT_TRUE(st) << st.error();
    EXPECT_EQ(get_requests(), (std::vector<std::string>{"GET /manifest.json", "GET /parts/sound.z1"}));
    // symlink_status looks at the marker path itself, so a link left in place would fail even if
    // it led to a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(marker)));
    EXPECT_EQ(test::read_text(marker), sound_.sha256);
    EXPECT_FALSE(fifo.was_needed()) << "the marker's FIFO was waited on";
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo.path())) || !linked) << "the FIFO the link led to is kept";
  }
}

TEST_F(FreeFilesTest, ACacheLockedByAnotherProgramStopsTheDownloadAtOnce) {
  publish_standard();
  fs::create_directories(cache());
  // Holds the cache folder's lock before the source tries to take it.
  test::FolderFlock other(cache());
  ASSERT_TRUE(other.held());
  auto st = make_source()->ensure("patch-3/", cancel_, recorder());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "another install is filling the free-files cache " + cache().string());
  // The manifest is fetched before the lock is tried, but no part is.
  EXPECT_EQ(get_requests(), (std::vector<std::string>{"GET /manifest.json"}));
  // The cache folder made above stays empty: no partial download and no marker appears.
  EXPECT_TRUE(fs::is_empty(cache()));
  EXPECT_TRUE(reports_.empty());
}

TEST_F(FreeFilesTest, TheCacheIsLockedWhileItIsFilledAndNotToReadACompleteArchive) {
  publish_standard();
  std::vector<bool> taken_meanwhile;
  // Each progress call tries to take the cache lock itself. held() is true only when the probe got
  // it, so every value must be false while the download runs.
  const ProgressFn probe = [&](std::uint64_t, bool, std::uint64_t) {
    taken_meanwhile.push_back(test::FolderFlock(cache()).held());
  };
  ASSERT_TRUE(make_source()->ensure("patch-3/", cancel_, probe));
  ASSERT_FALSE(taken_meanwhile.empty());
  EXPECT_EQ(std::ranges::count(taken_meanwhile, true), 0) << "the download ran unlocked";

  // After ensure returns, the lock is free again, and a read of the complete archive still works
  // while another holder keeps it.
  test::FolderFlock other(cache());
  ASSERT_TRUE(other.held()) << "the download left the cache locked";
  auto read = make_source()->read("patch-3/Interface/readme.txt");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(std::string(read->begin(), read->end()), "read me");
}

TEST_F(FreeFilesTest, ACacheFileThatIsNotARegularFileIsRefusedWithoutWaiting) {
  publish_standard();
  auto source = make_source();
  ASSERT_TRUE(source->ensure("patch-3/", cancel_, recorder()));
  fs::remove(cache() / "patch-3" / "Interface" / "readme.txt");
  // A FIFO with no writer replaces the extracted file. The read must return with an error that
  // names the file type instead of waiting on it.
  test::UnansweredFifo fifo(cache() / "patch-3" / "Interface" / "readme.txt");
  auto read = source->read("patch-3/Interface/readme.txt");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "free-files patch-3/Interface/readme.txt: not a regular file (FIFO)");
}

TEST_F(FreeFilesTest, NamesSelectTheirArchiveIgnoringLetterCase) {
  publish_standard();
  auto source = make_source();
  // The archive name is the text before the first slash, compared without regard to letter case.
  for (const char* name : {"patch-3/", "patch-3", "PATCH-3/x"}) {
    EXPECT_TRUE(source->ensure(name, cancel_, recorder())) << name;
  }
  // The folder keeps the manifest's spelling, which a case-sensitive file system tells apart.
  auto upper = source->read("PATCH-3/Interface/readme.txt");
  ASSERT_FALSE(upper);
  EXPECT_EQ(upper.error(), "free-files PATCH-3/Interface/readme.txt: No such file or directory");

  auto none = source->ensure("patch-4/x", cancel_, recorder());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "no free-files archive for 'patch-4'");
  const auto requests = get_requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "GET /manifest.json"), 1)
      << "the manifest is loaded once per source";
}

TEST_F(FreeFilesTest, ArchivesNamedLikeTheCacheFolderAreNeverTaken) {
  // One set of parts is listed under three names: "..", the empty name and ".". Joined to the
  // cache folder, each names that folder itself or its parent.
  auto dot = publish("..", sound_zip_, {sound_zip_.size()});
  auto empty = dot;
  empty.name = "";
  auto single = dot;
  single.name = ".";
  write_manifest({dot, empty, single});
  auto source = make_source();
  // Everything before the first slash is the name, so "/x" asks for the empty name.
  EXPECT_EQ(source->ensure("../x", cancel_, recorder()).error(), "no free-files archive for '..'");
  EXPECT_EQ(source->ensure("/x", cancel_, recorder()).error(), "no free-files archive for ''");
  EXPECT_EQ(source->ensure("./x", cancel_, recorder()).error(), "no free-files archive for '.'");
  // Refused names cause no part request.
  EXPECT_EQ(get_requests(), (std::vector<std::string>{"GET /manifest.json"}));
}

TEST_F(FreeFilesTest, OtherOperationsMakeSureOfTheArchiveFirst) {
  publish_standard();
  auto source = make_source();
  // Each call first makes sure of its archive, so this one downloads patch-3; the size is the
  // 1500000 bytes of x.blp.
  EXPECT_EQ(source->size("patch-3/Interface/x.blp"), blp_.size());
  EXPECT_TRUE(source->exists("patch-3/Interface/readme.txt"));
  // The World folder does not count as existing.
  EXPECT_FALSE(source->exists("patch-3/World"));
  EXPECT_FALSE(source->exists("patch-3/nothing"));
  // list gives full names that include the archive prefix.
  EXPECT_EQ(source->list("sound"), (std::vector<std::string>{"sound/a.wav"}));
  EXPECT_EQ(source->list("patch-3/Interface"),
            (std::vector<std::string>{"patch-3/Interface/readme.txt", "patch-3/Interface/x.blp"}));
  // Failures of making sure give no size, false and an empty list.
  EXPECT_EQ(source->size("patch-9/x"), std::nullopt);
  EXPECT_FALSE(source->exists("patch-9/x"));
  EXPECT_TRUE(source->list("patch-9").empty());
  EXPECT_EQ(source->read("patch-9/x").error(), "no free-files archive for 'patch-9'");
  EXPECT_EQ(source->fetch("patch-9/x", home_ / "x", cancel_, recorder()).error(),
            "no free-files archive for 'patch-9'");
}

TEST_F(FreeFilesTest, FetchDownloadsUnwatchedThenCopiesWithFlagAndProgress) {
  publish_standard();
  auto source = make_source();
  const auto dest = home_ / "out" / "x.blp";
  cancel_->store(true);
  // The flag is raised before the call.
  auto cancelled = source->fetch("patch-3/Interface/x.blp", dest, cancel_, recorder());
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), "cancelled");
  // The archive download ignored the flag and reported nothing; only the copy stopped.
  EXPECT_EQ(test::read_text(complete_marker_path(cache(), "patch-3")), patch3_.sha256);
  EXPECT_TRUE(reports_.empty());
  EXPECT_FALSE(fs::exists(dest));
  // Neither the destination nor its partial file is left after the cancelled copy.
  EXPECT_FALSE(fs::exists(partial_path(dest)));

  cancel_->store(false);
  auto copied = source->fetch("patch-3/Interface/x.blp", dest, cancel_, recorder());
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_FALSE(*copied);
  EXPECT_EQ(test::read_bytes(dest), blp_);
  // Copying the 1500000-byte file gives one report at 1048576 bytes and a final one at the full
  // size, both with the total known.
  EXPECT_EQ(reports_, (std::vector<Report>{{1048576, true, blp_.size()}, {blp_.size(), true, blp_.size()}}));

  // A second fetch to the same destination succeeds with true, where the first copy gave false.
  auto again = source->fetch("patch-3/Interface/x.blp", dest, cancel_, recorder());
  ASSERT_TRUE(again);
  EXPECT_TRUE(*again);

  // patch-3/World is a folder in the archive, so fetch reports the source file as missing.
  auto missing = source->fetch("patch-3/World", home_ / "w", cancel_, recorder());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "free-files source file missing: patch-3/World");
}

TEST_F(FreeFilesTest, CancellationDeletesTheDownload) {
  publish_standard();
  auto source = make_source();
  cancel_->store(true);
  // With the flag already raised, ensure stops before asking for any part.
  auto before = source->ensure("patch-3", cancel_, recorder());
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error(), "cancelled");
  // The manifest's request watches the flag too and may be cut before the server sees it.
  EXPECT_TRUE(std::ranges::all_of(get_requests(), [](const std::string& r) { return r == "GET /manifest.json"; }))
      << "a part was asked for";
  // The cache tree is empty: nothing of the cancelled download remains.
  EXPECT_EQ(test::tree_of(cache()), std::vector<std::string>{});

  cancel_->store(false);
  // Records the report and then raises the flag, so the download stops after its first report.
  auto cancel_on_report = [&](std::uint64_t d, bool k, std::uint64_t t) {
    reports_.push_back({d, k, t});
    cancel_->store(true);
  };
  auto during = source->ensure("patch-3", cancel_, cancel_on_report);
  ASSERT_FALSE(during);
  EXPECT_EQ(during.error(), "cancelled");
  // Exactly one report arrives, and the partial download is deleted.
  EXPECT_EQ(reports_.size(), 1u);
  EXPECT_EQ(test::tree_of(cache()), std::vector<std::string>{});
}

TEST_F(FreeFilesTest, PartsAreCheckedForSizeAndDigest) {
  auto longer = publish("sound", sound_zip_, {sound_zip_.size()});
  longer.parts[0].size -= 10;  // the server sends 10 bytes more than the manifest says
  write_manifest({longer});
  auto source = make_source();
  auto st = source->ensure("sound", cancel_, recorder());
  ASSERT_FALSE(st);
  // The message gives the received size first, then the manifest's: for a zip of N bytes, "(N !=
  // N-10)".
  EXPECT_EQ(st.error(), "free-files part " + longer.parts[0].url + " size mismatch (" +
                            std::to_string(sound_zip_.size()) + " != " + std::to_string(sound_zip_.size() - 10) + ")");
  EXPECT_TRUE(reports_.empty()) << "the final report is never made";
  EXPECT_EQ(test::tree_of(cache()), std::vector<std::string>{});

  auto wrong_part = publish("sound", sound_zip_, {sound_zip_.size()});
  // Switching the first hex digit between 0 and 1 makes the digest wrong while keeping it well
  // formed.
  wrong_part.parts[0].sha256[0] = wrong_part.parts[0].sha256[0] == '0' ? '1' : '0';
  write_manifest({wrong_part});
  // Each failed check deletes the download, so the cache ends empty.
  st = make_source()->ensure("sound", cancel_, recorder());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "free-files part " + wrong_part.parts[0].url + " failed sha256 verification");
  EXPECT_EQ(test::tree_of(cache()), std::vector<std::string>{});

  // Here every part checks out and only the whole archive's digest is wrong.
  auto wrong_whole = publish("sound", sound_zip_, {sound_zip_.size()});
  wrong_whole.sha256[0] = wrong_whole.sha256[0] == '0' ? '1' : '0';
  write_manifest({wrong_whole});
  st = make_source()->ensure("sound", cancel_, recorder());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "free-files archive sound failed sha256 verification");
  EXPECT_EQ(test::tree_of(cache()), std::vector<std::string>{});
}

TEST_F(FreeFilesTest, UpperCaseDigestsInTheManifestNeverMatch) {
  auto upper = publish("sound", sound_zip_, {sound_zip_.size()});
  // Digests are compared as lowercase hex text, so an upper-case digest never matches the computed
  // one.
  for (auto& c : upper.parts[0].sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  write_manifest({upper});
  auto st = make_source()->ensure("sound", cancel_, recorder());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "free-files part " + upper.parts[0].url + " failed sha256 verification");
}

TEST_F(FreeFilesTest, ProgressRunsAcrossPartsAgainstTheirSum) {
  const auto bytes = noise(1300000, 7);
  // 1300000 bytes in parts of 600000 and 700000; the progress count runs on across the boundary.
  auto archive = publish("patch-5", bytes, {600000, 700000});
  write_manifest({archive});
  auto st = make_source()->ensure("patch-5", cancel_, recorder());
  // These bytes are no zip: the reports come all the same, then extraction fails.
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().rfind("not a zip archive: ", 0), 0u) << st.error();
  ASSERT_EQ(reports_.size(), 2u);
  // The first report comes once the running count reaches 1048576, which lies inside the second
  // part, and less than one transfer chunk beyond it.
  EXPECT_GE(reports_[0].done, 1048576u);
  EXPECT_LT(reports_[0].done, 1048576u + kTransferChunk);
  EXPECT_TRUE(reports_[0].known);
  EXPECT_EQ(reports_[0].total, 1300000u);
  EXPECT_EQ(reports_[1], (Report{1300000, true, 1300000}));
  // The verified download stays beside the failed extraction folder.
  EXPECT_EQ(test::tree_of(cache()), (std::vector<std::string>{".patch-5.x/", ".patch-5.zip"}));
}

TEST_F(FreeFilesTest, AnArchiveWithoutPartsIsAnEmptyFile) {
  std::vector<std::uint8_t> nothing;
  // No parts and size 0. The digest of no bytes matches, so the empty file passes verification and
  // only extraction fails.
  FreeArchive empty{"empty", {}, digest_of(nothing), 0};
  write_manifest({empty});
  auto st = make_source()->ensure("empty", cancel_, recorder());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "not a zip archive: the file is empty");
  // The only report is the final one, with done and total both 0.
  EXPECT_EQ(reports_, (std::vector<Report>{{0, true, 0}}));
}

TEST_F(FreeFilesTest, FailedRequestsAndBodiesLeaveTheDownloadAsFarAsItGot) {
  // The first part is 1000 bytes and the second holds the rest.
  auto archive = publish("patch-3", patch3_zip_, {1000, patch3_zip_.size() - 1000});
  auto missing = archive;
  missing.parts[1].url = server_.url("parts/none");
  write_manifest({missing});
  auto st = make_source()->ensure("patch-3", cancel_, recorder());
  ASSERT_FALSE(st);
  // An HTTP error status gives the status and URL, and no download file remains.
  EXPECT_EQ(st.error(), "HTTP 404 for " + server_.url("parts/none"));
  EXPECT_EQ(test::tree_of(cache()), std::vector<std::string>{});

  auto unreachable = archive;
  // A local address on port 1, where the connection is expected to fail.
  unreachable.parts[1].url = "http://127.0.0.1:1/part";
  write_manifest({unreachable});
  st = make_source()->ensure("patch-3", cancel_, recorder());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().rfind("download http://127.0.0.1:1/part failed: ", 0), 0u) << st.error();
  // A failed connection keeps the 1000 bytes of the first part in .patch-3.zip.
  EXPECT_EQ(test::read_bytes(cache() / ".patch-3.zip").size(), 1000u);

  auto dropped = archive;
  // On the drop/ path, the expected size below shows that the body stops halfway.
  dropped.parts[1].url = server_.url("drop/parts/patch-3.z2");
  write_manifest({dropped});
  st = make_source()->ensure("patch-3", cancel_, recorder());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().find("download"), std::string::npos) << "a broken body gives the client's text alone";
  // The file holds the first part plus the half of the second that arrived: 1000 + (N-1000)/2 for
  // a zip of N bytes.
  EXPECT_EQ(test::read_bytes(cache() / ".patch-3.zip").size(), 1000 + (patch3_zip_.size() - 1000) / 2);

  // The next attempt starts over and completes.
  write_manifest({archive});
  ASSERT_TRUE(make_source()->ensure("patch-3", cancel_, recorder()));
  // The marker sorts first because '.' comes before letters, and the leftover .zip is removed.
  EXPECT_EQ(test::tree_of(cache()).front(), ".patch-3.complete");
  EXPECT_FALSE(fs::exists(cache() / ".patch-3.zip"));
}

TEST_F(FreeFilesTest, ManifestFailures) {
  // The source is made before any manifest is published, so the first load gets a 404.
  auto source = make_source();
  auto absent = source->ensure("patch-3", cancel_, recorder());
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error(), "manifest HTTP 404 for " + server_.url("manifest.json"));

  auto client = with_user_agent();
  // The failure shows only when ensure loads the manifest.
  auto unreachable = FreeFilesSource::create("http://127.0.0.1:1/manifest.json", cache(), *client);
  auto refused = (*unreachable)->ensure("patch-3", cancel_, recorder());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().rfind("manifest download failed: ", 0), 0u) << refused.error();

  // The archive lacks its size, and the error names the missing field.
  test::write_file(www_ / "manifest.json", R"({"archives": [{"name": "a", "parts": [], "sha256": "x"}]})");
  // The same source loads the manifest again because its earlier loads failed.
  auto invalid = source->ensure("a", cancel_, recorder());
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error(), "invalid free-files manifest: missing field `size` in struct FreeArchive");

  server_.clear_requests();
  test::write_file(www_ / "manifest.json", R"({"archives": []})");
  EXPECT_EQ(source->ensure("a", cancel_, recorder()).error(), "free-files manifest lists no archives");
  EXPECT_EQ(source->ensure("a", cancel_, recorder()).error(), "free-files manifest lists no archives");
  EXPECT_EQ(get_requests(), (std::vector<std::string>{"GET /manifest.json", "GET /manifest.json"}))
      << "an empty list is not kept";
  // Manifest failures never create the cache folder.
  EXPECT_FALSE(fs::exists(cache()));
}

// A manifest is kilobytes. One beyond a mebibyte, by the length its answer gives or by what
// the server sends (without end, say), is refused as soon as that shows, and nothing else is
// asked for.
TEST_F(FreeFilesTest, AManifestBeyondAMebibyteIsRefused) {
  constexpr std::size_t kLimit = 1048576;
  publish_standard();
  const std::string manifest = test::read_text(www_ / "manifest.json");
  // Trailing spaces keep the JSON valid: full.json is exactly 1048576 bytes and over.json is one
  // byte more.
  test::write_file(www_ / "full.json", manifest + std::string(kLimit - manifest.size(), ' '));
  test::write_file(www_ / "over.json", manifest + std::string(kLimit + 1 - manifest.size(), ' '));
  const auto source_at = [&](const std::string& path) {
    auto made = FreeFilesSource::create(server_.url(path), cache(), test::patient_client());
    EXPECT_TRUE(made) << made.error();
    return *made;
  };
  auto full = source_at("full.json")->ensure("sound", cancel_, recorder());
  ASSERT_TRUE(full) << "a manifest of exactly the limit is read: " << full.error();

  struct Case {
    const char* what;
    std::string path;
  };
  // The test server serves the no-length, length/ and endless paths with the header and body each
  // case's text describes.
  const Case cases[] = {
      {"its length says so", "over.json"},
      {"no length, a body beyond it", "no-length/over.json"},
      {"a length beyond it on a short body", "length/" + std::to_string(kLimit + 1) + "/manifest.json"},
      {"no length, a body without end", "endless"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server_.clear_requests();
    auto refused = source_at(c.path)->ensure("patch-3", cancel_, recorder());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "manifest larger than 1048576 bytes for " + server_.url(c.path));
    // Only the manifest was requested; the refusal stops before any part.
    EXPECT_EQ(get_requests(), std::vector<std::string>{"GET /" + c.path});
  }
  // Only the sound archive loaded through full.json reached the cache.
  EXPECT_EQ(test::tree_of(cache()), (std::vector<std::string>{".sound.complete", "sound/", "sound/a.wav"}));
}

// One unsafe entry, with the error that ensure must return for it.
struct UnsafeArchiveCase {
  const char* title;
  ZipEntry entry;
  const char* message;
};

class UnsafeArchive : public FreeFilesTest, public ::testing::WithParamInterface<UnsafeArchiveCase> {};

TEST_P(UnsafeArchive, IsRefusedAndNothingLandsOutsideTheExtractionFolder) {
  // A harmless entry comes before the unsafe one.
  const auto zip = test::make_zip({{"fine.txt", "fine"}, GetParam().entry});
  write_manifest({publish("evil", zip, {zip.size()})});
  auto st = make_source()->ensure("evil", cancel_, recorder());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), GetParam().message);
  // The verified .evil.zip stays and .evil.x is left empty. Nothing else appears below home_, so
  // no escaped file was written.
  EXPECT_EQ(test::tree_of(home_.path()),
            (std::vector<std::string>{"cache/", "cache/free-files/", "cache/free-files/.evil.x/",
                                      "cache/free-files/.evil.zip"}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnsafeArchive,
    ::testing::Values(
        UnsafeArchiveCase{"ParentClimb", {"../../escaped.txt", "x"}, "zip entry ../../escaped.txt has an unsafe path"},
        UnsafeArchiveCase{"Absolute", {"/tmp/gf-escaped.txt", "x"}, "zip entry /tmp/gf-escaped.txt has an unsafe path"},
        UnsafeArchiveCase{"Symlink", {"link", "../../../..", ZipEntry::Kind::Symlink},
                          "zip entry link is a symbolic link"}),
    [](const auto& info) { return info.param.title; });

}  // namespace
}  // namespace gf
