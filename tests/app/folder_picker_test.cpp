// The folder picker against a real dbus-daemon with a stand-in portal, and
// against a stand-in zenity on PATH.
#include "app/platform/folder_picker.h"

#include <gtest/gtest.h>

#include "app/platform/file_uri.h"
#include "desktop_env.h"
#include "fake_portal.h"
#include "support/temp_dir.h"
#include "withheld_descriptors.h"

namespace gf::test {
namespace {

// Each test gets a temporary folder whose bin/ leads PATH, no session bus address, and an
// XDG_RUNTIME_DIR with no bus in it. This way pick_folder can reach only what the test puts there.
// env_ restores the variables afterwards.
class FolderPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(bin_);
    std::filesystem::create_directories(runtime_);
    std::filesystem::create_directories(initial_);
    env_.set("PATH", bin_.string() + ":/usr/bin:/bin");
    env_.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    env_.set("XDG_RUNTIME_DIR", runtime_.string());  // holds no bus
  }

  // A zenity that records its arguments, prints `answer` and exits with `code`.
  void stand_in_zenity(const std::string& answer, int code) {
    // The answer is placed inside single quotes in the script, so it must not contain a single
    // quote.
    write_stand_in(bin_, "zenity", zenity_record_, "printf '%s\\n' '" + answer + "'\nexit " + std::to_string(code));
  }

  TempDir dir_;
  // These paths are built from dir_, which is declared, and so constructed, before them.
  std::filesystem::path bin_ = dir_ / "bin";
  std::filesystem::path runtime_ = dir_ / "runtime";
  std::filesystem::path initial_ = dir_ / "Jogo";
  std::filesystem::path zenity_record_ = dir_ / "zenity-args";
  ScopedEnv env_;
};

TEST_F(FolderPickerTest, WithoutASessionBusZenityIsAskedWithAnArgumentVector) {
  stand_in_zenity("/games/World of Warcraft", 0);
  const auto chosen = pick_folder("Pasta do jogo", initial_);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, "/games/World of Warcraft");
  // The title's space and the folder arrive as single arguments: no shell split them.
  EXPECT_EQ(read_lines(zenity_record_),
            (std::vector<std::string>{"--file-selection", "--directory", "--modal", "--title=Pasta do jogo",
                                      "--filename=" + initial_.string() + "/"}));
}

TEST_F(FolderPickerTest, ZenityWithoutInitialFolderCancelledOrMissingGivesItsAnswer) {
  stand_in_zenity("", 1);
  EXPECT_FALSE(pick_folder("t", std::nullopt));
  const std::vector<std::string> args = read_lines(zenity_record_);
  // Four arguments: --file-selection, --directory, --modal and --title.
  EXPECT_EQ(args.size(), 4u) << "no --filename without an initial folder";

  stand_in_zenity("", 0);  // exit 0 with an empty line: no folder
  EXPECT_FALSE(pick_folder("t", std::nullopt));

  // No zenity at all: PATH holds only the emptied folder, so that a zenity installed on
  // this machine cannot answer (or open a real dialog) in the stand-in's place.
  std::filesystem::remove(bin_ / "zenity");
  env_.set("PATH", bin_.string());
  EXPECT_FALSE(pick_folder("t", initial_));
}

TEST_F(FolderPickerTest, ZenityGetsNoDescriptorAboveStandardErrorDuringADownload) {
  const auto listing = dir_ / "descriptors";
  write_stand_in(bin_, "zenity", zenity_record_, list_descriptors_command(listing) + "\nprintf '/games/WoW\\n'");
  const WithheldDescriptors withheld;
  EXPECT_EQ(pick_folder("t", std::nullopt), std::filesystem::path("/games/WoW"));
  expect_only_standard_descriptors(listing);
}

class PortalPickerTest : public FolderPickerTest {
 protected:
  void SetUp() override {
    FolderPickerTest::SetUp();
    std::filesystem::create_directories(bus_dir_);
    // bus_ is optional so it starts only after the base SetUp, and so a test can shut it down
    // early with reset().
    bus_.emplace(bus_dir_);
    env_.set("DBUS_SESSION_BUS_ADDRESS", bus_->address());
    // Every portal test has a zenity ready, so any fallback shows up in its record file.
    stand_in_zenity("/from/zenity", 0);
  }

  std::filesystem::path bus_dir_ = dir_ / "bus";
  std::optional<PrivateBus> bus_;
};

TEST_F(PortalPickerTest, PortalChoiceIsDecodedAndZenityStaysUnused) {
  FakePortal portal(bus_->address(), {.response = 0, .uri = "file:///srv/Jogo%20Cl%C3%A1ssico", .no_backend = false});
  const auto chosen = pick_folder("Pasta", initial_);
  ASSERT_TRUE(chosen);
  // The percent escapes decode as UTF-8: %20 is a space and %C3%A1 is á.
  EXPECT_EQ(*chosen, "/srv/Jogo Cl\u00e1ssico");
  const auto request = portal.request();
  ASSERT_TRUE(request);
  EXPECT_TRUE(request->directory);
  EXPECT_TRUE(request->modal);
  EXPECT_EQ(request->title, "Pasta");
  EXPECT_EQ(request->current_folder, initial_.string());
  EXPECT_FALSE(request->handle_token.empty());
  // An empty record means zenity never ran.
  EXPECT_TRUE(read_lines(zenity_record_).empty());
}

TEST_F(PortalPickerTest, CancelInThePortalDialogAsksNoSecondDialog) {
  // Both nonzero responses (1 the user cancelled, 2 the dialog ended otherwise) give no folder.
  for (const std::uint32_t response : {1u, 2u}) {
    FakePortal portal(bus_->address(), {.response = response, .uri = "", .no_backend = false});
    EXPECT_FALSE(pick_folder("Pasta", std::nullopt)) << response;
    ASSERT_TRUE(portal.request());
    // Without an initial folder the request carries no current_folder.
    EXPECT_FALSE(portal.request()->current_folder);
  }
  EXPECT_TRUE(read_lines(zenity_record_).empty());
}

TEST_F(PortalPickerTest, PortalThatCannotShowADialogFallsBackToZenity) {
  {
    FakePortal portal(bus_->address(), {.response = 0, .uri = "", .no_backend = true});
    EXPECT_EQ(pick_folder("Pasta", std::nullopt), std::filesystem::path("/from/zenity"));
    EXPECT_TRUE(portal.request());
  }
  // No portal on the bus at all.
  EXPECT_EQ(pick_folder("Pasta", std::nullopt), std::filesystem::path("/from/zenity"));
  // Two zenity runs of four arguments each, with no --filename since neither had an initial
  // folder.
  EXPECT_EQ(read_lines(zenity_record_).size(), 8u);
}

TEST_F(PortalPickerTest, TheBusAskedIsTheOneNamedAtTheTimeOfAsking) {
  {
    FakePortal portal(bus_->address(), {.response = 0, .uri = "file:///first", .no_backend = false});
    EXPECT_EQ(pick_folder("Pasta", std::nullopt), std::filesystem::path("/first"));
  }
  const auto other_dir = dir_ / "other-bus";
  std::filesystem::create_directories(other_dir);
  PrivateBus other(other_dir);
  env_.set("DBUS_SESSION_BUS_ADDRESS", other.address());
  // With the first bus gone, a picker still using the old address would get no answer.
  bus_.reset();  // the first bus is gone: only the second can answer
  FakePortal portal(other.address(), {.response = 0, .uri = "file:///second", .no_backend = false});
  EXPECT_EQ(pick_folder("Pasta", std::nullopt), std::filesystem::path("/second"));
  EXPECT_TRUE(portal.request());
  EXPECT_TRUE(read_lines(zenity_record_).empty());
}

// localhost counts as local, %2F decodes into a slash, and escapes may be in either case. Another
// host, another scheme, a cut-off or non-hex escape, or an empty path give nothing.
TEST(FileUriTest, LocalPathsOnlyWithEscapesDecoded) {
  struct Case {
    const char* uri;
    std::optional<std::filesystem::path> path;
  };
  const Case cases[] = {
      {"file:///home/ana/WoW", "/home/ana/WoW"},
      {"file://localhost/a%2Fb%25", "/a/b%"},
      {"file:///Instala%c3%a7%C3%A3o", "/Instala\u00e7\u00e3o"},
      {"file://other-host/x", std::nullopt},
      {"https://glimmerfen.net/x", std::nullopt},
      {"file:///bad%2", std::nullopt},
      {"file:///bad%zz", std::nullopt},
      {"file://", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(path_from_file_uri(c.uri), c.path) << c.uri;
}

}  // namespace
}  // namespace gf::test
