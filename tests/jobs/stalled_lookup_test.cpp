// Jobs whose size look-ups go to a web server that takes the request and never answers. The
// install asks for every size before its first transfer (the job total) and again before
// each transfer, and the restore asks for the sizes of its originals, so a cancel (the
// window's Cancel button, or its close) must end those look-ups too, and the job must end
// as Cancelled: not as a failure, and not with a download. The cancel comes once the server
// has taken the request the test means, so it reaches the job while that request waits.
// The server never ends these requests by itself, so every job runs under the hang deadline,
// which fails the test instead of hanging it. The web sources' clients give up on a request
// only well after that deadline, so that only the cancel can end these look-ups in time: with
// the program's own half-minute limit a look-up blind to the cancel would end by itself, and
// the job, seeing the flag before its next file, would end as Cancelled all the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "build_mode/build_source.h"
#include "job_test_support.h"
#include "jobs/jobs.h"
#include "source/free_files_source.h"
#include "source/local_source.h"
#include "source/remote_source.h"
#include "support/cancel_when.h"
#include "support/hang_deadline.h"
#include "support/http_server.h"
#include "support/pe_fixture.h"
#include "support/temp_dir.h"
#include "support/test_http_clients.h"

namespace gf {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Gives no size for one name and copies it from a folder; every other name goes to the web
// source. With that name first the job total is settled without a request, so the cancel
// reaches the job while it looks up the next file's size just before that file's transfer.
class OneFileAtHand final : public FileSource {
 public:
  OneFileAtHand(std::string at_hand, fs::path folder, FileSourcePtr web)
      : at_hand_(std::move(at_hand)), folder_(std::move(folder)), web_(std::move(web)) {}

  std::string describe() const override { return web_->describe(); }
  std::string locate(std::string_view name) const override { return pick(name).locate(name); }
  std::optional<std::uint64_t> size(std::string_view name) const override {
    if (name == at_hand_) return std::nullopt;
    return web_->size(name);
  }
  bool exists(std::string_view name) const override { return pick(name).exists(name); }
  std::vector<std::string> list(std::string_view prefix) const override { return web_->list(prefix); }
  Result<bool> fetch(std::string_view name, const fs::path& dest, const CancelFlag& cancel,
                     const ProgressFn& progress) const override {
    return pick(name).fetch(name, dest, cancel, progress);
  }
  Result<std::vector<std::uint8_t>> read(std::string_view name) const override { return pick(name).read(name); }
  Status ensure(std::string_view name, const CancelFlag& cancel, const ProgressFn& progress) const override {
    return pick(name).ensure(name, cancel, progress);
  }

 private:
  const FileSource& pick(std::string_view name) const {
    if (name == at_hand_) return folder_;
    return *web_;
  }

  std::string at_hand_;
  LocalSource folder_;
  FileSourcePtr web_;
};

class StalledLookupJob : public ::testing::Test {
 protected:
  void SetUp() override {
    test::write_file(game_ / "WoW.exe", test::make_client_pe());
    fs::create_directories(game_ / "Data");
    // An empty 3.3.5a client: build mode indexes it, and these jobs never build an archive.
    fs::create_directories(client_335_ / "Data");
  }

  // The web server's files lie below a path where every request hangs.
  Result<FileSourcePtr> web() const { return make_remote_source(server_->url("hang"), test::cancel_only_client()); }

  // Build mode as build_source makes it, with those clients: the plug-ins and realmlist.wtf
  // come from the folder of the manifest URL, which hangs alike.
  Result<FileSourcePtr> build_mode() const {
    auto free_web = web();
    if (!free_web) return fail(free_web.error());
    auto tree = FreeFilesSource::create(server_->url("hang/manifest.json"), cache_.path(), test::cancel_only_client());
    if (!tree) return fail(tree.error());
    auto clients = Client335Index::build(client_335_.path().string());
    if (!clients) return fail(clients.error());
    return std::make_shared<BuildSource>(std::make_shared<LocalSource>(local_.path()), std::move(*free_web),
                                         std::move(*tree), std::move(*clients));
  }

  // Runs the job with its flag set once the server has taken `request`, which it never
  // answers, so the cancel comes while the job waits for that answer; past the deadline the
  // server is stopped, which ends whatever still waits on it. Nothing was downloaded: every
  // request the server saw was a HEAD.
  template <class Job>
  Lines cancelled_while_waiting(const std::string& request, Job run) {
    auto cancel = make_cancel_flag();
    test::CancelWhen canceller(cancel, "the web server to receive " + request,
                               [this, request] { return server_->received(request); });
    Lines lines = test::finish_within(
        "the end of the job cancelled at " + request,
        [&] {
          canceller.stop();
          server_.reset();
        },
        [&] { return run(cancel); });
    canceller.stop();
    if (server_) {
      for (const auto& seen : server_->requests()) EXPECT_TRUE(seen.starts_with("HEAD ")) << seen;
    }
    return lines;
  }

  // Files that build mode passes through from the web, so no archive is built.
  InstallJob install(FileSourcePtr source) const {
    InstallJob job;
    job.game_path = game_.path().string();
    job.version = "1172";
    for (const char* name : {"VanillaHelpers.dll", "d3d11.dll", "realmlist.wtf"})
      job.files.push_back(test::catalog_file(name));
    job.server_patch = true;
    job.source = std::move(source);
    return job;
  }

  // The game folder's entries below it, sorted.
  std::vector<std::string> game_tree() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(game_.path()))
      names.push_back(fs::relative(entry.path(), game_.path()).string());
    std::ranges::sort(names);
    return names;
  }

  // Nothing was installed, listed, backed up or patched.
  void expect_game_untouched() const {
    EXPECT_EQ(game_tree(), (std::vector<std::string>{"Data", "WoW.exe"}));
    EXPECT_TRUE(test::read_bytes(game_ / "WoW.exe") == test::make_client_pe());
  }

  test::TempDir www_;
  test::TempDir local_;
  test::TempDir game_;
  test::TempDir client_335_;
  test::TempDir cache_;
  std::optional<test::HttpServer> server_{std::in_place, www_.path()};
};

TEST_F(StalledLookupJob, ACancelEndsAnInstallWhoseTotalGetsNoAnswer) {
  const std::vector<std::pair<const char*, std::function<Result<FileSourcePtr>()>>> sources = {
      {"web server", [&] { return web(); }},
      {"build mode", [&] { return build_mode(); }},
  };
  for (const auto& [label, make_source] : sources) {
    SCOPED_TRACE(label);
    if (!server_) server_.emplace(www_.path());  // stopped at an earlier deadline
    auto source = make_source();
    ASSERT_TRUE(source) << source.error();
    // The total asks for the sizes in the order of the files, from either source.
    const Lines lines = cancelled_while_waiting(
        "HEAD /hang/VanillaHelpers.dll",
        [&](const CancelFlag& cancel) { return test::run_install_rendered(install(*source), cancel); });
    EXPECT_EQ(lines, (Lines{"Started", "Cancelled"}));
    expect_game_untouched();
    EXPECT_TRUE(fs::is_empty(cache_.path()));
  }
}

TEST_F(StalledLookupJob, ACancelDuringTheSizeBeforeATransferEndsTheJobWithoutIt) {
  test::write_file(local_ / "VanillaHelpers.dll", "VH-v1");
  auto remote = web();
  ASSERT_TRUE(remote) << remote.error();
  auto source = std::make_shared<OneFileAtHand>("VanillaHelpers.dll", local_.path(), *remote);
  const Lines lines = cancelled_while_waiting(
      "HEAD /hang/d3d11.dll",
      [&](const CancelFlag& cancel) { return test::run_install_rendered(install(source), cancel); });
  EXPECT_EQ(lines, (Lines{"Started", "FileStarted VanillaHelpers.dll", "FileProgress VanillaHelpers.dll 5/5",
                          "Overall 5/0", "FileDone VanillaHelpers.dll written", "FileStarted d3d11.dll",
                          "Cancelled"}));
  EXPECT_EQ(game_tree(), (std::vector<std::string>{"Data", "VanillaHelpers.dll", "WoW.exe"}));
}

TEST_F(StalledLookupJob, ACancelEndsARestoreWhoseSizesGetNoAnswer) {
  auto source = web();
  ASSERT_TRUE(source) << source.error();
  // The first original the restore asks about.
  const Lines lines = cancelled_while_waiting(
      "HEAD /hang/original/realmlist.wtf",
      [&](const CancelFlag& cancel) { return test::run_restore_rendered(game_.path(), *source, cancel); });
  EXPECT_EQ(lines, (Lines{"Started", "Cancelled"}));
  expect_game_untouched();
}

}  // namespace
}  // namespace gf
