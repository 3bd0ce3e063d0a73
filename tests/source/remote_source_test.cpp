/*
 * Tests the remote file source against a local test HTTP server that serves the files written
 * under www_. The tests cover how a source is built from a mode and a base URL, and how size and
 * exists ask with HEAD. They also cover how fetch sends a HEAD, skips a destination of the same
 * length, and otherwise sends a GET into the partial file and renames it into place while
 * reporting progress. Name prefixes such as no-head/, stall/, drop/ or trickle/ pick the server
 * behaviour each test expects. The tests also check the failure text for bad statuses, cancels,
 * broken bodies, file system errors, refused redirects and unreachable hosts.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "source/local_source.h"
#include "source/remote_source.h"
#include "source/source_factory.h"
#include "source/transfer.h"
#include "support/hang_deadline.h"
#include "support/http_server.h"
#include "support/progress_recorder.h"
#include "support/temp_dir.h"

namespace gf {
namespace {

namespace fs = std::filesystem;
using test::HttpServer;
using test::TempDir;

using Report = test::ProgressReport;

// Waits until the partial file of `dest` holds `size` bytes, that is until the body has come
// that far; the hang deadline only turns a transfer that never gets there into a failure.
bool wait_for_partial_size(const fs::path& dest, std::uint64_t size) {
  // With an error code, file_size returns -1 on failure, so the ec check keeps a missing partial
  // file from matching a size.
  return test::wait_until([&] {
    std::error_code ec;
    return fs::file_size(partial_path(dest), ec) == size && !ec;
  });
}

// Each byte depends on its position, so a chunk written twice, out of order or dropped changes the
// comparison with the served file.
std::string pattern(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131) ^ (i >> 9));
  return s;
}

// The reports of a download of `size` bytes: at least a MiB apart while the
// body arrives, then one more with the final count after the rename.
void expect_download_reports(const std::vector<Report>& reports, std::uint64_t size, bool known,
                             std::uint64_t total) {
  // There is always at least the final report, even for an empty body.
  ASSERT_GE(reports.size(), 1u);
  std::uint64_t last = 0;
  // The last report is left out here because it carries the final count, which may come less than
  // a step after the one before it.
  for (std::size_t i = 0; i + 1 < reports.size(); ++i) {
    EXPECT_GE(reports[i].done - last, kProgressStep) << "report " << i << " " << reports[i];
    EXPECT_EQ(reports[i].known, known);
    EXPECT_EQ(reports[i].total, total);
    last = reports[i].done;
  }
  // Intermediate reports never run past the body; the final count is checked on its own just
  // below.
  EXPECT_LE(last, size);
  EXPECT_EQ(reports.back(), (Report{size, known, total}));
  // A body of at least one step must give at least one report before the final one. For example, 3
  // MiB + 4321 bytes gives 3 full steps, so between 2 and 4 reports.
  EXPECT_GE(reports.size(), 1 + std::min<std::uint64_t>(1, size / kProgressStep));
  // At most one report per full step, plus the final one.
  EXPECT_LE(reports.size(), 1 + size / kProgressStep);
}

// Each test gets fresh folders, a fresh server and a source whose base URL ends in extra slashes,
// so the fixture also checks that they are trimmed.
class RemoteSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::write_file(www_ / "1172" / "Data" / "patch-3.mpq", big_);
    test::write_file(www_ / "realmlist.wtf", "set realmlist 127.0.0.1\n");
    // The trailing slashes are stripped when the source is made, as the describe check in the next
    // test shows, so requests go to "/name" and not "///name".
    auto made = source_from_mode(SourceMode::Remote, "", server_.url("") + "//");
    ASSERT_TRUE(made) << made.error();
    source_ = *made;
  }
  std::string url(const std::string& path) const { return server_.url(path); }

  TempDir www_;
  TempDir out_;
  // The body spans several progress steps and ends off a step boundary, so the final report
  // differs from the last intermediate one.
  std::string big_ = pattern(3 * 1048576 + 4321);
  // Declared after www_ because it is built from www_.path(); moving it above would hand it an
  // unbuilt folder.
  HttpServer server_{www_.path()};
  FileSourcePtr source_;
  CancelFlag cancel_ = make_cancel_flag();
  test::ProgressRecorder progress_;
};

// The folder argument is used only for Local and the URL only for Remote; the other one is
// ignored.
TEST(SourceFromMode, MakesEachKindOrRefusesIt) {
  auto local = source_from_mode(SourceMode::Local, "some/folder", "ignored");
  ASSERT_TRUE(local);
  EXPECT_NE(dynamic_cast<LocalSource*>(local->get()), nullptr);
  EXPECT_EQ((*local)->describe(), "some/folder");

  auto remote = source_from_mode(SourceMode::Remote, "ignored", "http://example.invalid/files///");
  ASSERT_TRUE(remote);
  EXPECT_NE(dynamic_cast<RemoteSource*>(remote->get()), nullptr);
  EXPECT_EQ((*remote)->describe(), "http://example.invalid/files");
  // locate joins the trimmed base and the name with a single slash.
  EXPECT_EQ((*remote)->locate("1172/Data/patch-3.mpq"), "http://example.invalid/files/1172/Data/patch-3.mpq");

  // A URL made only of slashes is empty once trimmed, so it is refused like an empty one.
  EXPECT_EQ(source_from_mode(SourceMode::Remote, "", "///").error(), "base URL must not be empty");
  EXPECT_EQ(source_from_mode(SourceMode::Remote, "", "").error(), "base URL must not be empty");
  EXPECT_EQ(source_from_mode(SourceMode::Build, "x", "http://h").error(), "Build mode needs client paths");
}

// Only slashes are trimmed. Spaces survive, so "   " is accepted when the source is made, and
// every later call fails or answers that nothing is there.
TEST(SourceFromMode, ABlankBaseUrlIsAcceptedAndFailsOnlyWhenUsed) {
  auto blank = source_from_mode(SourceMode::Remote, "", "   ");
  ASSERT_TRUE(blank);
  EXPECT_EQ((*blank)->describe(), "   ");
  auto read = (*blank)->read("realmlist.wtf");
  ASSERT_FALSE(read);
  EXPECT_FALSE(read.error().empty());
  EXPECT_FALSE((*blank)->exists("realmlist.wtf"));
  EXPECT_EQ((*blank)->size("realmlist.wtf"), std::nullopt);
}

// list answers from a fixed pair of names under the given folder without any request. ensure
// succeeds without asking the server for anything.
TEST_F(RemoteSourceTest, ListNamesTheTwoRestoreFilesWithoutAsking) {
  EXPECT_EQ(source_->list("original"),
            (std::vector<std::string>{"original/realmlist.wtf", "original/Data/sound.MPQ"}));
  // An empty folder is still joined with a slash, so the names start with "/".
  EXPECT_EQ(source_->list(""), (std::vector<std::string>{"/realmlist.wtf", "/Data/sound.MPQ"}));
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(source_->ensure("anything", cancel_, progress_.fn()));
  EXPECT_TRUE(server_.requests().empty());
}

// Each size or exists call sends its own HEAD, with no answer kept between calls.
TEST_F(RemoteSourceTest, SizeAndExistsAskWithHead) {
  EXPECT_EQ(source_->size("1172/Data/patch-3.mpq"), big_.size());
  EXPECT_TRUE(source_->exists("realmlist.wtf"));
  EXPECT_EQ(source_->size("missing.dll"), std::nullopt);
  EXPECT_FALSE(source_->exists("missing.dll"));
  EXPECT_FALSE(source_->exists("no-head/realmlist.wtf"));
  EXPECT_EQ(source_->size("no-head/realmlist.wtf"), std::nullopt);
  // The missing names appear twice because size and exists each asked once.
  EXPECT_EQ(server_.requests(),
            (std::vector<std::string>{"HEAD /1172/Data/patch-3.mpq", "HEAD /realmlist.wtf", "HEAD /missing.dll",
                                      "HEAD /missing.dll", "HEAD /no-head/realmlist.wtf",
                                      "HEAD /no-head/realmlist.wtf"}));
}

// A fetch that downloads returns false, meaning "not up to date". The body goes to the partial
// file, which is renamed into place once complete.
TEST_F(RemoteSourceTest, FetchDownloadsThroughAPartialFileWithProgress) {
  const auto dest = out_ / "game" / "Data" / "patch-3.mpq";
  auto fetched = source_->fetch("1172/Data/patch-3.mpq", dest, cancel_, progress_.fn());
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_FALSE(*fetched);
  EXPECT_EQ(test::read_text(dest), big_);
  EXPECT_FALSE(fs::exists(partial_path(dest)));
  expect_download_reports(progress_.reports, big_.size(), true, big_.size());
  EXPECT_EQ(server_.requests(),
            (std::vector<std::string>{"HEAD /1172/Data/patch-3.mpq", "GET /1172/Data/patch-3.mpq"}));
}

// Up to date is judged by length alone: a destination with the same byte count but other contents
// is kept, and only the HEAD is sent.
TEST_F(RemoteSourceTest, FetchLeavesADestinationOfTheSameLengthAlone) {
  const auto dest = out_ / "realmlist.wtf";
  const std::string other(std::string("set realmlist 127.0.0.1\n").size(), 'x');
  test::write_file(dest, other);
  auto fetched = source_->fetch("realmlist.wtf", dest, cancel_, progress_.fn());
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_TRUE(*fetched);
  EXPECT_EQ(test::read_text(dest), other);
  // No progress is reported when nothing is downloaded.
  EXPECT_TRUE(progress_.reports.empty());
  EXPECT_EQ(server_.requests(), (std::vector<std::string>{"HEAD /realmlist.wtf"}));
}

// Without a HEAD answer there is no size to compare, so the destination is downloaded again on
// every run.
TEST_F(RemoteSourceTest, ServersWithoutHeadOrLengthAreDownloadedEveryTime) {
  const auto dest = out_ / "patch-3.mpq";
  for (int run = 0; run < 2; ++run) {
    progress_.reports.clear();
    auto fetched = source_->fetch("no-head/1172/Data/patch-3.mpq", dest, cancel_, progress_.fn());
    ASSERT_TRUE(fetched) << fetched.error();
    EXPECT_FALSE(*fetched);
    EXPECT_EQ(test::read_text(dest), big_);
    // The total comes from the GET's Content-Length.
    expect_download_reports(progress_.reports, big_.size(), true, big_.size());
  }

  progress_.reports.clear();
  auto unsized = source_->fetch("no-length/1172/Data/patch-3.mpq", dest, cancel_, progress_.fn());
  ASSERT_TRUE(unsized) << unsized.error();
  EXPECT_FALSE(*unsized);
  EXPECT_EQ(test::read_text(dest), big_);
  // Without a Content-Length on the GET the total is unknown: known is false and total is 0.
  expect_download_reports(progress_.reports, big_.size(), false, 0);
}

// The GET here has no length, so the size from the HEAD becomes the total of every report.
TEST_F(RemoteSourceTest, TheHeadSizeIsTheTotalWhenTheGetHasNone) {
  const auto dest = out_ / "patch-3.mpq";
  auto fetched = source_->fetch("unsized-get/1172/Data/patch-3.mpq", dest, cancel_, progress_.fn());
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_EQ(test::read_text(dest), big_);
  expect_download_reports(progress_.reports, big_.size(), true, big_.size());
}

// The name carries the length the server claims in its HEAD answer.
TEST_F(RemoteSourceTest, WhenHeadAndGetSizesDifferTheGetGivesTheTotalAndTheHeadDecidesUpToDate) {
  // The HEAD claims 1000 bytes; the GET sends the whole file with its own length.
  const std::string name = "head-length/1000/1172/Data/patch-3.mpq";
  const auto dest = out_ / "patch-3.mpq";
  auto fetched = source_->fetch(name, dest, cancel_, progress_.fn());
  ASSERT_TRUE(fetched) << fetched.error();
  // The GET body is the whole file, so the first fetch downloads even though the HEAD gave a
  // different size.
  EXPECT_FALSE(*fetched);
  EXPECT_EQ(test::read_text(dest), big_);
  expect_download_reports(progress_.reports, big_.size(), true, big_.size());

  // The file has the GET's length, which is not the HEAD's: it is fetched again...
  server_.clear_requests();
  auto again = source_->fetch(name, dest, cancel_, progress_.fn());
  ASSERT_TRUE(again) << again.error();
  EXPECT_FALSE(*again);
  EXPECT_EQ(server_.requests(), (std::vector<std::string>{"HEAD /" + name, "GET /" + name}));

  // ...while a destination of the HEAD's length counts as up to date.
  server_.clear_requests();
  // A destination of exactly the HEAD's 1000 bytes matches, whatever its contents.
  test::write_file(dest, std::string(1000, 'h'));
  auto same = source_->fetch(name, dest, cancel_, progress_.fn());
  ASSERT_TRUE(same) << same.error();
  EXPECT_TRUE(*same);
  EXPECT_EQ(server_.requests(), (std::vector<std::string>{"HEAD /" + name}));
}

// Both the HEAD and the GET follow the chain of redirects to the real file.
TEST_F(RemoteSourceTest, RedirectsAreFollowedForBothRequests) {
  const auto dest = out_ / "realmlist.wtf";
  auto fetched = source_->fetch("redirect/3/realmlist.wtf", dest, cancel_, progress_.fn());
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_FALSE(*fetched);
  EXPECT_EQ(test::read_text(dest), "set realmlist 127.0.0.1\n");
  // The 24-byte body is less than one step, so the single report is the final one.
  EXPECT_EQ(progress_.reports, (std::vector<Report>{{24, true, 24}}));
  // The second fetch finds it up to date through the redirected HEAD.
  auto again = source_->fetch("redirect/3/realmlist.wtf", dest, cancel_, progress_.fn());
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(*again);
}

// A 404 fails with the status and the full URL. The parent folders are not created, because
// nothing is made before a successful answer.
TEST_F(RemoteSourceTest, AnErrorStatusFailsAndLeavesNothingOnDisk) {
  const auto dest = out_ / "new" / "folder" / "missing.dll";
  auto fetched = source_->fetch("missing.dll", dest, cancel_, progress_.fn());
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error(), "HTTP status 404 for " + url("missing.dll"));
  EXPECT_FALSE(fs::exists(out_ / "new"));
  EXPECT_TRUE(progress_.reports.empty());

  auto read = source_->read("missing.dll");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "HTTP status 404 for " + url("missing.dll"));

  // Other error statuses fail the same way, with their own code.
  auto forbidden = source_->read("status/403");
  ASSERT_FALSE(forbidden);
  EXPECT_EQ(forbidden.error(), "HTTP status 403 for " + url("status/403"));
}

// The flag stops the HEAD itself, so nothing is downloaded or made, and even a destination
// that would have been up to date is reported as cancelled.
TEST_F(RemoteSourceTest, ACancelFlagSetBeforehandEndsTheFetchBeforeAnythingIsMade) {
  cancel_->store(true);
  const auto dest = out_ / "game" / "patch-3.mpq";
  auto fetched = source_->fetch("1172/Data/patch-3.mpq", dest, cancel_, progress_.fn());
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error(), "cancelled");
  EXPECT_FALSE(fs::exists(out_ / "game"));

  // A destination that would match on length still fails with "cancelled", since the HEAD never
  // ran.
  const auto same_length = out_ / "realmlist.wtf";
  test::write_file(same_length, std::string(std::string("set realmlist 127.0.0.1\n").size(), 'x'));
  auto up_to_date = source_->fetch("realmlist.wtf", same_length, cancel_, progress_.fn());
  ASSERT_FALSE(up_to_date);
  EXPECT_EQ(up_to_date.error(), "cancelled");

  EXPECT_TRUE(progress_.reports.empty());
  // A HEAD may have reached the server before the cancel was seen, but no GET may have.
  for (const auto& request : server_.requests()) EXPECT_FALSE(request.starts_with("GET")) << request;
}

// The progress callback sets the flag at its first report; the fetch then stops before the next
// chunk.
TEST_F(RemoteSourceTest, CancellingDuringTheBodyStopsAfterThatChunk) {
  const auto dest = out_ / "patch-3.mpq";
  test::write_file(dest, "old contents");
  auto cancel_at_first_report = [&](std::uint64_t d, bool k, std::uint64_t t) {
    progress_.reports.push_back({d, k, t});
    cancel_->store(true);
  };
  auto fetched = source_->fetch("1172/Data/patch-3.mpq", dest, cancel_, cancel_at_first_report);
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error(), "cancelled");
  // A single report proves that no report came after the cancel.
  EXPECT_EQ(progress_.reports.size(), 1u);
  EXPECT_FALSE(fs::exists(partial_path(dest)));
  // A cancel deletes the partial file and never touches the existing destination.
  EXPECT_EQ(test::read_text(dest), "old contents");
}

// A cancel after half the body, while the transfer waits for more: the bytes that came go too.
TEST_F(RemoteSourceTest, ACancelWhileTheBodyWaitsDeletesThePartialFile) {
  const auto dest = out_ / "patch-3.mpq";
  test::write_file(dest, "old contents");
  // The fetch runs on another thread because the stalling server sends half the body and then
  // waits, so the cancel has to come from here.
  auto running = std::async(std::launch::async,
                            [&] { return source_->fetch("stall/1172/Data/patch-3.mpq", dest, cancel_, {}); });
  // The cancel is set only once the test sees half the body on disk, so it lands while the
  // transfer waits for more.
  EXPECT_TRUE(wait_for_partial_size(dest, big_.size() / 2)) << "waited for half the body in " << partial_path(dest);
  cancel_->store(true);
  auto fetched = running.get();
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error(), "cancelled");
  EXPECT_FALSE(fs::exists(partial_path(dest)));
  EXPECT_EQ(test::read_text(dest), "old contents");
}

// A body that breaks off fails with the client's text and keeps what arrived in the partial
// file, as a local copy that fails does: only a cancel deletes it.
TEST_F(RemoteSourceTest, ABrokenBodyFailsWithTheClientsTextAndKeepsThePartialFile) {
  // After a cut, the partial file holds exactly the first half of the file.
  const std::string half = big_.substr(0, big_.size() / 2);
  // The failure text from the client, naming the bytes still owed.
  const std::string cut_short =
      "transfer closed with " + std::to_string(big_.size() - half.size()) + " bytes remaining to read";
  // The client with the program's default timeouts.
  auto program_client = with_user_agent();
  ASSERT_TRUE(program_client) << program_client.error();
  // The program's floor of 1 KiB/s, with the time a body may stay below it cut from 30 s to 1 s.
  auto impatient_client = with_user_agent(HttpTimeouts{.connect_seconds = 5, .stall_seconds = 1});
  ASSERT_TRUE(impatient_client) << impatient_client.error();
  struct Case {
    const char* what;
    const char* name;
    // When true, stopping the server ends the connection instead of the server closing it by
    // itself.
    bool stop_server_at_half;  // the server is stopped once half the body has arrived
    const HttpClient* client;
    std::string text;  // found in the failure's text
    // Cases without a kept half can only require a non-empty prefix shorter than the whole file.
    bool half_kept;    // otherwise some start of the file, short of the whole
  };
  const Case cases[] = {
      {"the server ends the connection halfway", "drop/1172/Data/patch-3.mpq", false, &*program_client, cut_short,
       true},
      {"the server goes away halfway", "stall/1172/Data/patch-3.mpq", true, &*program_client, cut_short, true},
      {"the body trickles below the floor", "trickle/1172/Data/patch-3.mpq", false, &*impatient_client,
       "too slow. Less than 1024 bytes/sec", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Held in an optional so that reset() can stop this case's server midway while the fixture's
    // server_ keeps running.
    std::optional<HttpServer> server(std::in_place, www_.path());
    auto source = make_remote_source(server->url(""), *c.client);
    ASSERT_TRUE(source) << source.error();
    const auto dest = out_ / "patch-3.mpq";
    // The case before left one of the size waited for; without removing it, wait_for_partial_size
    // could match the old file at once.
    fs::remove(partial_path(dest));  // the case before left one of the size waited for
    auto running = std::async(std::launch::async, [&] { return (*source)->fetch(c.name, dest, cancel_, {}); });
    if (c.stop_server_at_half) {
      EXPECT_TRUE(wait_for_partial_size(dest, half.size())) << "waited for half the body in " << partial_path(dest);
      // Destroying the server ends the connection the fetch is reading from.
      server.reset();
    }
    auto fetched = running.get();
    ASSERT_FALSE(fetched);
    EXPECT_NE(fetched.error().find(c.text), std::string::npos) << fetched.error();
    // A broken body is never renamed into place.
    EXPECT_FALSE(fs::exists(dest));
    const std::string kept = test::read_text(partial_path(dest));
    if (c.half_kept) {
      EXPECT_EQ(kept.size(), half.size());
      EXPECT_TRUE(kept == half) << "the partial file is not the start of the file";
    } else {
      EXPECT_FALSE(kept.empty());
      EXPECT_LT(kept.size(), big_.size());
      EXPECT_TRUE(big_.starts_with(kept)) << "the partial file is not the start of the file";
    }
  }

  // The next fetch makes the partial file anew and completes.
  auto again = source_->fetch("1172/Data/patch-3.mpq", out_ / "patch-3.mpq", cancel_, progress_.fn());
  // The leftover partial file from the last case does not stop a complete download.
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(test::read_text(out_ / "patch-3.mpq") == big_);
  EXPECT_FALSE(fs::exists(partial_path(out_ / "patch-3.mpq")));
}

// A directory at the destination makes the rename fail once the whole body has arrived.
TEST_F(RemoteSourceTest, AWholeBodyThatCannotBeRenamedIntoPlaceStaysInThePartialFile) {
  fs::create_directories(out_ / "folder.mpq" / "inside");
  auto unrenamed = source_->fetch("1172/Data/patch-3.mpq", out_ / "folder.mpq", cancel_, progress_.fn());
  ASSERT_FALSE(unrenamed);
  // The error is the system's text for renaming onto a directory.
  EXPECT_EQ(unrenamed.error(), "Is a directory");
  // The complete body stays in the partial file, and the folder in the way is left as it was.
  EXPECT_TRUE(test::read_text(partial_path(out_ / "folder.mpq")) == big_);
  EXPECT_TRUE(fs::is_directory(out_ / "folder.mpq" / "inside"));
}

// A file where a parent folder should be makes creating the folders fail with the system's text.
TEST_F(RemoteSourceTest, FileSystemFailuresGiveTheSystemsText) {
  test::write_file(out_ / "occupied", "a file where a folder should be");
  auto fetched = source_->fetch("realmlist.wtf", out_ / "occupied" / "realmlist.wtf", cancel_, progress_.fn());
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error(), "Not a directory");
  // The file in the way is left unchanged.
  EXPECT_EQ(test::read_text(out_ / "occupied"), "a file where a folder should be");
}

TEST_F(RemoteSourceTest, ARedirectToALocalFileIsRefused) {
  TempDir elsewhere;
  test::write_file(elsewhere / "secret", "do not copy");
  const auto dest = out_ / "copy";
  auto fetched = source_->fetch("redirect-to?url=file://" + (elsewhere / "secret").string(), dest, cancel_,
                                progress_.fn());
  ASSERT_FALSE(fetched);
  EXPECT_FALSE(fs::exists(dest));
  EXPECT_FALSE(fs::exists(partial_path(dest)));
  EXPECT_FALSE(source_->read("redirect-to?url=file://" + (elsewhere / "secret").string()));
}

// read sends a single GET with no HEAD and returns the body as bytes.
TEST_F(RemoteSourceTest, ReadGivesTheWholeBody) {
  auto read = source_->read("1172/Data/patch-3.mpq");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(std::string(read->begin(), read->end()), big_);
  EXPECT_EQ(server_.requests(), (std::vector<std::string>{"GET /1172/Data/patch-3.mpq"}));

  // Nothing listens on port 1, so the connection is refused.
  auto refused = make_remote_source("http://127.0.0.1:1", *with_user_agent());
  ASSERT_TRUE(refused);
  auto unreachable = (*refused)->read("x");
  ASSERT_FALSE(unreachable);
  // "onnect" matches the client's text whether it writes "connect" or "Connect".
  EXPECT_NE(unreachable.error().find("onnect"), std::string::npos) << unreachable.error();
  auto unreachable_fetch = (*refused)->fetch("x", out_ / "x", cancel_, progress_.fn());
  ASSERT_FALSE(unreachable_fetch);
  // curl's own text, as for the read; it names the time spent, which differs between attempts.
  EXPECT_TRUE(unreachable_fetch.error().starts_with("Failed to connect to 127.0.0.1 port 1")) << unreachable_fetch.error();
  EXPECT_TRUE(unreachable.error().starts_with("Failed to connect to 127.0.0.1 port 1")) << unreachable.error();
  // A fetch that cannot connect leaves no partial file.
  EXPECT_FALSE(fs::exists(out_ / "x.part"));
}

}  // namespace
}  // namespace gf
