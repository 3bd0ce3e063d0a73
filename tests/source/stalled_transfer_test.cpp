// Transfers from a server that stops answering: a cancel ends each of them within about a
// second, wherever it waits (for the HEAD's answer, the GET's answer or more of the body),
// and a body that arrives slower than the client's floor fails with the client's text.
// None of them leaves a partial file behind. The servers here never end these transfers by
// themselves, so every one runs under a deadline that fails the test instead of hanging.
#include <gtest/gtest.h>

#include <optional>

#include "source/free_files_source.h"
#include "source/remote_source.h"
#include "source/source_factory.h"
#include "source/transfer.h"
#include "support/deadline.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace gf {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous for a loaded machine, and well below the half minute of the client's own limits.
constexpr auto kDeadline = std::chrono::milliseconds(15s);

class StalledTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    test::write_file(www_ / "big.bin", std::string(kSize, 'b'));
    server_.emplace(www_.path());
  }

  // Runs `work` (taking the cancel flag) under the deadline; past it the server is stopped,
  // which ends whatever the work still waits for.
  template <class Work>
  auto within_deadline(Work work, const CancelFlag& cancel) {
    return test::finish_within(kDeadline, [this] { server_.reset(); }, [&] { return work(cancel); });
  }

  // The same with the cancel flag set about 200 ms after the start, when the transfer waits.
  template <class Work>
  auto cancelled_while_waiting(Work work) {
    auto cancel = make_cancel_flag();
    const auto canceller = test::set_after(200ms, cancel);
    return within_deadline(work, cancel);
  }

  static constexpr std::size_t kSize = 64 * 1024;  // 100 s at the trickle's rate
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
  for (const char* name : {"hang/big.bin", "hang-get/big.bin", "stall/big.bin"}) {
    SCOPED_TRACE(name);
    auto fetched = cancelled_while_waiting([&](const CancelFlag& cancel) { return (*source)->fetch(name, dest, cancel, {}); });
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error(), "cancelled");
    EXPECT_FALSE(fs::exists(partial_path(dest)));
    EXPECT_EQ(test::read_text(dest), "the installed archive");
  }
}

TEST_F(StalledTransfer, ACancelEndsAFreeFilesDownloadAndDeletesIt) {
  const fs::path cache = out_ / "cache";
  fs::create_directories(cache);  // what a cancel leaves in it is looked at for every case
  const std::string digest(64, '0');
  struct Case {
    const char* manifest;
    const char* part;
  };
  // No answer to a part's GET; half a part, then nothing; no answer to the manifest's GET.
  for (const Case& c : {Case{"manifest.json", "hang/big.bin"}, Case{"manifest.json", "stall/big.bin"},
                        Case{"hang/manifest.json", "big.bin"}}) {
    SCOPED_TRACE(std::string(c.manifest) + ", " + c.part);
    ASSERT_TRUE(server_) << "stopped at an earlier deadline";
    test::write_file(www_ / "manifest.json",
                     R"({"archives": [{"name": "patch-3", "sha256": ")" + digest + R"(", "size": 65536, "parts": [{"url": ")" +
                         server_->url(c.part) + R"(", "size": 65536, "sha256": ")" + digest + R"("}]}]})");
    auto source = FreeFilesSource::create(server_->url(c.manifest), cache);
    ASSERT_TRUE(source) << source.error();
    auto ensured = cancelled_while_waiting([&](const CancelFlag& cancel) { return (*source)->ensure("patch-3/", cancel, {}); });
    ASSERT_FALSE(ensured);
    EXPECT_EQ(ensured.error(), "cancelled");
    EXPECT_TRUE(fs::is_empty(cache));
  }
}

TEST_F(StalledTransfer, ABodySlowerThanTheFloorFailsWithTheClientsText) {
  // The program's floor of 1 KiB/s, with the time a body may stay below it cut from 30 s to 1 s.
  auto client = with_user_agent(HttpTimeouts{.connect_seconds = 5, .stall_seconds = 1});
  ASSERT_TRUE(client) << client.error();
  auto source = make_remote_source(server_->url(""), *client);
  ASSERT_TRUE(source) << source.error();
  const fs::path dest = out_ / "VanillaHelpers.dll";
  auto fetched = within_deadline(
      [&](const CancelFlag& cancel) { return (*source)->fetch("trickle/big.bin", dest, cancel, {}); }, make_cancel_flag());
  ASSERT_FALSE(fetched);
  EXPECT_NE(fetched.error().find("too slow. Less than 1024 bytes/sec"), std::string::npos) << fetched.error();
  EXPECT_FALSE(fs::exists(partial_path(dest)));
  EXPECT_FALSE(fs::exists(dest));
}

}  // namespace
}  // namespace gf
