#include "withheld_descriptors.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <regex>
#include <sstream>

#include "support/hang_deadline.h"

namespace gf::test {
namespace {

// The folder the server serves, with the file it sends half of.
std::filesystem::path served_folder(const TempDir& dir) {
  const std::filesystem::path www = dir / "www";
  write_file(www / "big.bin", std::string(64 * 1024, 'b'));
  return www;
}

}  // namespace

WithheldDescriptors::WithheldDescriptors() : server_(served_folder(dir_)) {
  // No O_CLOEXEC, as libcurl opens its sockets.
  plain_.reset(::open((dir_ / "withheld-file").c_str(), O_WRONLY | O_CREAT, 0600));
  EXPECT_TRUE(plain_) << "cannot open the plain file";
  auto client = with_user_agent();
  if (!client) {
    ADD_FAILURE() << "no HTTP client: " << client.error();
    return;
  }
  download_ = std::thread([this, client = *client, url = server_.url("stall/big.bin")] {
    HttpOutcome outcome = client.get(
        url, [](const HttpAnswer&) -> Status { return {}; },
        [this](std::span<const std::uint8_t>) -> Status {
          std::lock_guard lock(mutex_);
          body_arrived_ = true;
          changed_.notify_all();
          return {};
        },
        cancel_);
    std::lock_guard lock(mutex_);
    outcome_ = std::move(outcome);
    changed_.notify_all();
  });
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, kHangDeadline, [this] { return body_arrived_ || outcome_; })) {
    ADD_FAILURE() << "the download's first bytes did not arrive";
  } else if (!body_arrived_) {
    ADD_FAILURE() << "the download ended before its first bytes: "
                  << (outcome_->has_value() ? "complete" : outcome_->error().text);
  }
}

WithheldDescriptors::~WithheldDescriptors() {
  cancel_->store(true);
  if (!download_.joinable()) return;
  // The client looks at the flag about once a second; the server never ends the transfer.
  download_.join();
  if (outcome_->has_value()) {
    ADD_FAILURE() << "the stalled download ended as if complete";
  } else {
    EXPECT_EQ(outcome_->error().text, kCancelled);
  }
}

std::string list_descriptors_command(const std::filesystem::path& listing) {
  const std::string unfinished = listing.string() + ".new";
  return "ls -l /proc/self/fd > '" + unfinished + "' && mv '" + unfinished + "' '" + listing.string() + "'";
}

void expect_only_standard_descriptors(const std::filesystem::path& listing) {
  const std::string text = read_text(listing);
  // "lr-x------ 1 user user 64 Dec 16 14:57 3 -> /proc/4321/fd": ls's own look at the folder.
  static const std::regex entry(R"((\d+) -> (.*)$)");
  static const std::regex own_folder(R"(/proc/\d+/fd)");
  std::vector<int> listed;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (!std::regex_search(line, match, entry) || std::regex_match(match[2].str(), own_folder)) continue;
    listed.push_back(std::stoi(match[1].str()));
  }
  // The listing's own file is the child's standard output: there is a listing to read.
  ASSERT_TRUE(std::ranges::find(listed, 1) != listed.end()) << text;
  std::vector<int> handed_on;
  std::ranges::copy_if(listed, std::back_inserter(handed_on), [](int fd) { return fd > 2; });
  EXPECT_EQ(handed_on, std::vector<int>{}) << text;
}

}  // namespace gf::test
