// The web link goes to xdg-open, and the window does not wait for it; the browser gets
// none of the window's other descriptors.
#include "app/platform/link_opener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "desktop_env.h"
#include "support/temp_dir.h"
#include "withheld_descriptors.h"

namespace gf::test {
namespace {

// Waits for a file a stand-in writes on its own time; false when it never came.
bool wait_for_file(const std::filesystem::path& file) {
  const auto deadline = std::chrono::steady_clock::now() + kChildDeadline;
  while (!std::filesystem::exists(file)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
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
  const auto waited_out = dir_ / "waited-out";
  const auto recorded = dir_ / "recorded";
  const auto finished = dir_ / "finished";
  // The stand-in cannot end before the test releases it, so a caller that
  // waited for it would only get back after it gave up.
  write_stand_in(bin_, "xdg-open", record_,
                 ": > '" + recorded.string() + "'; i=0; while [ ! -e '" + release.string() +
                     "' ]; do i=$((i+1)); if [ $i -gt 300 ]; then : > '" + waited_out.string() +
                     "'; exit 1; fi; sleep 0.1; done; : > '" + finished.string() + "'");
  open_web_link("https://glimmerfen.net");
  EXPECT_FALSE(std::filesystem::exists(waited_out));
  ASSERT_TRUE(wait_for_file(recorded)) << "xdg-open was not started";
  EXPECT_EQ(read_lines(record_), std::vector<std::string>{"https://glimmerfen.net"});
  write_file(release, "");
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
