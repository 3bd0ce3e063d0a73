// A link planted at a partial file's name in the game folder, leading to a file outside
// it: a fetch, whether it succeeds or fails, must neither write through the link nor
// rename it into place. A folder at that name cannot be replaced: the fetch says where it is.
#include <gtest/gtest.h>

#include "source/remote_source.h"
#include "source/source_factory.h"
#include "common/text.h"
#include "source/transfer.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace gf {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Longer than one transfer chunk. Made in steps: GCC 12 at -O2 reports a bogus overflow when
// it inlines the concatenation of a temporary in this place.
std::string served_body() {
  std::string body(300000, 'v');
  body.append("helpers");
  return body;
}

class PlantedPartialLink : public ::testing::Test {
 protected:
  void SetUp() override {
    test::write_file(files_ / "VanillaHelpers.dll", served_);
    test::write_file(outside_ / "victim.txt", kVictim);
    fs::create_directories(game_.path());
    fs::create_symlink(outside_ / "victim.txt", partial_path(dest()));
    ASSERT_TRUE(fs::is_symlink(partial_path(dest())));
  }
  fs::path dest() const { return game_ / "VanillaHelpers.dll"; }
  FileSourcePtr source(SourceMode mode) const {
    auto made = source_from_mode(mode, files_.path().string(), server_.url(""));
    EXPECT_TRUE(made) << made.error();
    return made ? *made : nullptr;
  }

  static constexpr const char* kVictim = "a file outside the game folder";
  const std::string served_ = served_body();
  TempDir files_;
  TempDir game_;
  TempDir outside_;
  test::HttpServer server_{files_.path()};
};

TEST_F(PlantedPartialLink, IsReplacedByAFreshFileThatBecomesTheInstalledFile) {
  for (const SourceMode mode : {SourceMode::Local, SourceMode::Remote}) {
    SCOPED_TRACE(mode == SourceMode::Local ? "local folder" : "web server");
    fs::remove(dest());
    if (!fs::is_symlink(partial_path(dest()))) fs::create_symlink(outside_ / "victim.txt", partial_path(dest()));
    auto fetched = source(mode)->fetch("VanillaHelpers.dll", dest(), make_cancel_flag(), {});
    ASSERT_TRUE(fetched) << fetched.error();
    EXPECT_EQ(test::read_text(outside_ / "victim.txt"), kVictim);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dest())));
    EXPECT_TRUE(test::read_text(dest()) == served_) << "the installed file holds what was served";
    EXPECT_FALSE(fs::exists(fs::symlink_status(partial_path(dest()))));
  }
}

TEST_F(PlantedPartialLink, AFailedDownloadLeavesTheOutsideFileAsItWas) {
  // Half the body, then the connection ends.
  auto fetched = source(SourceMode::Remote)->fetch("drop/VanillaHelpers.dll", dest(), make_cancel_flag(), {});
  ASSERT_FALSE(fetched);
  EXPECT_EQ(test::read_text(outside_ / "victim.txt"), kVictim);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dest())));
}

// Every fetch of the name fails until the folder is cleared away, so the text names it.
class PlantedPartialFolder : public PlantedPartialLink {
 protected:
  void SetUp() override {
    PlantedPartialLink::SetUp();
    fs::remove(partial_path(dest()));
    test::write_file(partial_path(dest()) / "kept.txt", "a file of the user's");
  }
};

TEST_F(PlantedPartialFolder, FailsWithATextThatNamesThePartialFile) {
  for (const SourceMode mode : {SourceMode::Local, SourceMode::Remote}) {
    SCOPED_TRACE(mode == SourceMode::Local ? "local folder" : "web server");
    auto fetched = source(mode)->fetch("VanillaHelpers.dll", dest(), make_cancel_flag(), {});
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error(), "could not create " + path_display(partial_path(dest())) + ": File exists");
    EXPECT_EQ(test::read_text(partial_path(dest()) / "kept.txt"), "a file of the user's");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dest())));
  }
}

}  // namespace
}  // namespace gf
