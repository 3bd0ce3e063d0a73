// The web link goes to xdg-open, and the window does not wait for it.
#include "app/platform/link_opener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "desktop_env.h"
#include "support/temp_dir.h"

namespace gf::test {
namespace {

TEST(LinkOpenerTest, HandsTheAddressToXdgOpenWithoutWaiting) {
  TempDir dir;
  const auto bin = dir / "bin";
  const auto record = dir / "args";
  const auto release = dir / "release";
  const auto waited_out = dir / "waited-out";
  const auto finished = dir / "finished";
  std::filesystem::create_directories(bin);
  // The stand-in cannot end before the test releases it, so a caller that
  // waited for it would only get back after it gave up.
  write_stand_in(bin, "xdg-open", record,
                 "i=0; while [ ! -e '" + release.string() + "' ]; do i=$((i+1)); if [ $i -gt 300 ]; then : > '" +
                     waited_out.string() + "'; exit 1; fi; sleep 0.1; done; : > '" +
                     finished.string() + "'");
  ScopedEnv env;
  env.set("PATH", bin.string() + ":/usr/bin:/bin");
  open_web_link("https://glimmerfen.net");
  EXPECT_FALSE(std::filesystem::exists(waited_out));
  for (int i = 0; i < 300 && read_lines(record).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(read_lines(record), std::vector<std::string>{"https://glimmerfen.net"});
  write_file(release, "");
  for (int i = 0; i < 300 && !std::filesystem::exists(finished); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace
}  // namespace gf::test
