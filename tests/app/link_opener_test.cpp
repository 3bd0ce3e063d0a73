// The web link goes to xdg-open, and the window does not wait for it; the browser gets
// none of the window's other descriptors.
#include "app/platform/link_opener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "desktop_env.h"
#include "support/hang_deadline.h"
#include "support/temp_dir.h"
#include "withheld_descriptors.h"

namespace gf::test {
namespace {

// Waits for a file a stand-in writes on its own time; false when it never came.
bool wait_for_file(const std::filesystem::path& file) {
  return wait_until([&] { return std::filesystem::exists(file); });
}

class LinkOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(bin_);
    env_.set("PATH", bin_.string() + ":/usr/bin:/bin");
  }

  TempDir dir_;
  std::filesystem::path bin_ = dir_ / "bin";
  std::filesystem::path record_ = dir_ / "args";
  ScopedEnv env_;
};

TEST_F(LinkOpenerTest, HandsTheAddressToXdgOpenWithoutWaiting) {
  const auto release = dir_ / "release";
  const auto recorded = dir_ / "recorded";
  const auto finished = dir_ / "finished";
  // The stand-in stays until the test releases it (its own limit only keeps a
  // stand-in from outliving a crashed test by more than a few minutes), so the
  // call can only come back while it runs if the caller does not wait for it.
  write_stand_in(bin_, "xdg-open", record_,
                 ": > '" + recorded.string() + "'; i=0; while [ ! -e '" + release.string() +
                     "' ]; do i=$((i+1)); if [ $i -gt 6000 ]; then exit 1; fi; sleep 0.1; done; : > '" +
                     finished.string() + "'");
  auto call = std::async(std::launch::async, [] { open_web_link("https://glimmerfen.net"); });
  const bool returned = call.wait_for(kHangDeadline) == std::future_status::ready;
  const bool started = wait_for_file(recorded);
  write_file(release, "");
  call.wait();
  EXPECT_TRUE(returned) << "open_web_link waited for xdg-open";
  ASSERT_TRUE(started) << "xdg-open was not started";
  EXPECT_EQ(read_lines(record_), std::vector<std::string>{"https://glimmerfen.net"});
  EXPECT_TRUE(wait_for_file(finished)) << "xdg-open did not end after its release";
}

TEST_F(LinkOpenerTest, TheBrowserGetsNoDescriptorAboveStandardErrorDuringADownload) {
  const auto listing = dir_ / "descriptors";
  write_stand_in(bin_, "xdg-open", record_, list_descriptors_command(listing));
  const WithheldDescriptors withheld;
  open_web_link("https://glimmerfen.net");
  ASSERT_TRUE(wait_for_file(listing)) << "no descriptor listing from xdg-open";
  expect_only_standard_descriptors(listing);
}

}  // namespace
}  // namespace gf::test
