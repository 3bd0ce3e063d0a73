// Transfers from a server that stops answering: a cancel ends each of them wherever it waits
// (for the HEAD's answer, the GET's answer or more of the body) and deletes the partial file,
// and a body that arrives slower than the client's floor fails with the client's text and
// keeps what arrived in it. The cancel comes once the test sees the transfer wait where the
// case means: the server has taken the request it never answers, or half the body has
// arrived. The servers here never end these transfers by themselves, so every one runs
// under the hang deadline, which fails the test instead of hanging it.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "source/free_files_source.h"
#include "source/remote_source.h"
#include "source/source_factory.h"
#include "source/transfer.h"
#include "support/cancel_when.h"
#include "support/hang_deadline.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "support/test_http_clients.h"

namespace gf {
namespace {

namespace fs = std::filesystem;

// Whether a file below `folder` holds at least `bytes`; files that come and go meanwhile
// are passed over.
bool holds_a_file_of(const fs::path& folder, std::uintmax_t bytes) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code size_ec;
    const auto size = fs::file_size(it->path(), size_ec);
    if (!size_ec && size >= bytes) return true;
  }
  return false;
}

class StalledTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    test::write_file(www_ / "big.bin", std::string(kSize, 'b'));
    server_.emplace(www_.path());
  }

  // Runs `work` (taking the cancel flag) under the hang deadline; past it `before_stop` runs
  // and the server is stopped, which ends whatever the work still waits for.
  template <class Work>
  auto within_deadline(const std::string& what, Work work, const CancelFlag& cancel,
                       const std::function<void()>& before_stop = [] {}) {
    return test::finish_within(
        what,
        [&] {
          before_stop();
          server_.reset();
        },
        [&] { return work(cancel); });
  }

  // The same with the cancel flag set once `seen()` holds, while the transfer waits there.
  template <class Work>
  auto cancelled_when(const std::string& what, std::function<bool()> seen, Work work) {
    auto cancel = make_cancel_flag();
    test::CancelWhen canceller(cancel, what, std::move(seen));
    auto result = within_deadline("the end of the transfer cancelled at " + what, work, cancel,
                                  [&] { canceller.stop(); });
    canceller.stop();
    return result;
  }

  // The server has taken `request`, which it never answers.
  std::function<bool()> received(const std::string& request) const {
    return [this, request] { return server_ && server_->received(request); };
  }

  // The requests since the last clear_requests(), taken once the server has answered one
  // more sent now, so that a request sent just before the transfer ended is among them.
  std::vector<std::string> requests_so_far() const {
    auto answered = test::patient_client().head(server_->url("after-the-transfer"), never_cancelled());
    EXPECT_TRUE(answered) << answered.error();
    auto seen = server_->requests();
    std::erase(seen, "HEAD /after-the-transfer");
    return seen;
  }

  // Half the body, all that the stalling server sends, has arrived below `folder`.
  static std::function<bool()> half_arrived(const fs::path& folder) {
    return [folder] { return holds_a_file_of(folder, kSize / 2); };
  }

  // 27 minutes at the trickle's 640 bytes a second: longer than any test may run, so a
  // trickled body ends only by the client's floor.
  static constexpr std::size_t kSize = 1024 * 1024;
  test::TempDir www_;
  test::TempDir out_;
  std::optional<test::HttpServer> server_;
};

TEST_F(StalledTransfer, ACancelEndsAFetchWhereverItWaits) {
  // The program's own client, with its own half-minute limits.
  auto source = source_from_mode(SourceMode::Remote, "", server_->url(""));
  ASSERT_TRUE(source) << source.error();
  const fs::path dest = out_ / "game" / "Data" / "patch-3.mpq";
  test::write_file(dest, "the installed archive");
  // No answer to the HEAD; a HEAD answered but no answer to the GET; half the body, then nothing.
  // A HEAD that the cancel cut short is followed by no GET.
  struct Case {
    const char* name;
    std::string waits_for;
    std::function<bool()> seen;
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      {"hang/big.bin", "HEAD /hang/big.bin", received("HEAD /hang/big.bin"), {"HEAD /hang/big.bin"}},
      {"hang-get/big.bin", "GET /hang-get/big.bin", received("GET /hang-get/big.bin"),
       {"HEAD /hang-get/big.bin", "GET /hang-get/big.bin"}},
      {"stall/big.bin", "half of stall/big.bin", half_arrived(dest.parent_path()),
       {"HEAD /stall/big.bin", "GET /stall/big.bin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server_) << "stopped at an earlier deadline";
    server_->clear_requests();
    auto fetched = cancelled_when(c.waits_for, c.seen, [&](const CancelFlag& cancel) {
      return (*source)->fetch(c.name, dest, cancel, {});
    });
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error(), "cancelled");
    EXPECT_FALSE(fs::exists(partial_path(dest)));
    EXPECT_EQ(test::read_text(dest), "the installed archive");
    if (server_) {
      EXPECT_EQ(requests_so_far(), c.asked);
    }
  }
}

TEST_F(StalledTransfer, ACancelEndsAFreeFilesDownloadAndDeletesIt) {
  const fs::path cache = out_ / "cache";
  fs::create_directories(cache);  // what a cancel leaves in it is looked at for every case
  const std::string digest(64, '0');
  struct Case {
    const char* manifest;
    const char* part;
    std::string waits_for;
    std::function<bool()> seen;
  };
  // No answer to a part's GET; half a part, then nothing; no answer to the manifest's GET.
  const Case cases[] = {
      {"manifest.json", "hang/big.bin", "GET /hang/big.bin", received("GET /hang/big.bin")},
      {"manifest.json", "stall/big.bin", "half of stall/big.bin", half_arrived(cache)},
      {"hang/manifest.json", "big.bin", "GET /hang/manifest.json", received("GET /hang/manifest.json")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.manifest) + ", " + c.part);
    ASSERT_TRUE(server_) << "stopped at an earlier deadline";
    const std::string size = std::to_string(kSize);
    test::write_file(www_ / "manifest.json", R"({"archives": [{"name": "patch-3", "sha256": ")" + digest +
                                                 R"(", "size": )" + size + R"(, "parts": [{"url": ")" +
                                                 server_->url(c.part) + R"(", "size": )" + size +
                                                 R"(, "sha256": ")" + digest + R"("}]}]})");
    auto source = FreeFilesSource::create(server_->url(c.manifest), cache);
    ASSERT_TRUE(source) << source.error();
    auto ensured = cancelled_when(c.waits_for, c.seen, [&](const CancelFlag& cancel) {
      return (*source)->ensure("patch-3/", cancel, {});
    });
    ASSERT_FALSE(ensured);
    EXPECT_EQ(ensured.error(), "cancelled");
    EXPECT_TRUE(fs::is_empty(cache));
  }
}

TEST_F(StalledTransfer, ABodySlowerThanTheFloorFailsWithTheClientsText) {
  // The program's floor of 1 KiB/s, with the time a body may stay below it cut from 30 s to 1 s.
  auto source = make_remote_source(server_->url(""), test::stall_client());
  ASSERT_TRUE(source) << source.error();
  const fs::path dest = out_ / "VanillaHelpers.dll";
  auto fetched = within_deadline(
      "the end of the trickled transfer",
      [&](const CancelFlag& cancel) { return (*source)->fetch("trickle/big.bin", dest, cancel, {}); },
      make_cancel_flag());
  ASSERT_FALSE(fetched);
  EXPECT_NE(fetched.error().find("too slow. Less than 1024 bytes/sec"), std::string::npos) << fetched.error();
  // Only a cancel deletes the partial file; a failed body keeps what arrived.
  const std::string kept = test::read_text(partial_path(dest));
  EXPECT_FALSE(kept.empty());
  EXPECT_EQ(kept, std::string(kept.size(), 'b'));  // the start of big.bin
  EXPECT_FALSE(fs::exists(dest));
}

}  // namespace
}  // namespace gf
