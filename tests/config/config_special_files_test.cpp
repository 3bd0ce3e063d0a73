// Settings files that are no plain file of the user's: FIFOs, devices, oversized files, files
// the user may not write. Loading gives the defaults and saving fails, at once and without
// touching them; a file the user may write is written, even in a folder the user may not.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/config.h"
#include "support/temp_dir.h"
#include "support/unanswered_fifo.h"
#include "support/unprivileged.h"

namespace gf {
namespace {

namespace fs = std::filesystem;

// Gives a folder its usual bits back when the test ends, so that it can be removed.
struct WritableAgain {
  fs::path folder;
  ~WritableAgain() { ::chmod(folder.c_str(), 0755); }
};

// A settings document of exactly `size` bytes that sets the language to English.
std::string english_document_of_size(std::size_t size) {
  std::string text = "language = \"en\"\n#";
  text.resize(size - 1, 'x');
  return text + "\n";
}

Config english() {
  Config c = Config::defaults();
  c.language = "en";
  return c;
}

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

std::size_t entries_in(const fs::path& folder) {
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++entries;
  return entries;
}

TEST(SettingsSpecialFiles, LoadingAFifoOrADeviceGivesTheDefaultsWithoutWaiting) {
  test::TempDir dir;
  {
    // A FIFO with no writer: opening it for reading in the usual way waits for one.
    const test::UnansweredFifo fifo(dir / "fifo.toml");
    fs::create_symlink(dir / "fifo.toml", dir / "to-fifo.toml");
    for (const char* name : {"fifo.toml", "to-fifo.toml"}) {
      EXPECT_EQ(load_config_from(dir / name), Config::defaults()) << name;
    }
    ASSERT_FALSE(fifo.was_needed()) << "loading waited for a writer of the FIFO";
  }
  // A device that never ends: read to its end, it would fill the memory.
  fs::create_symlink("/dev/zero", dir / "to-zero.toml");
  EXPECT_EQ(load_config_from(dir / "to-zero.toml"), Config::defaults());
}

TEST(SettingsSpecialFiles, AFileAboveTheSizeCapGivesTheDefaults) {
  test::TempDir dir;
  const auto file = dir / "glimmerfen.toml";
  test::write_file(file, english_document_of_size(kMaxSettingsFileBytes));
  EXPECT_EQ(load_config_from(file), english()) << "a file at the cap is read";
  test::write_file(file, english_document_of_size(kMaxSettingsFileBytes + 1));
  EXPECT_EQ(load_config_from(file), Config::defaults());
}

TEST(SettingsSpecialFiles, SavingToAFifoFailsWithoutWaitingAndLeavesIt) {
  test::TempDir dir;
  // A FIFO with no reader: opening it for writing in the usual way waits for one.
  const test::UnansweredFifo fifo(dir / "fifo.toml");
  const auto link = dir / "to-fifo.toml";
  fs::create_symlink(fifo.path(), link);
  for (const fs::path& file : {fifo.path(), link}) {
    SCOPED_TRACE(file.filename().string());
    EXPECT_FALSE(save_config_to(english(), file));
    EXPECT_TRUE(S_ISFIFO(mode_of(fifo.path())));
    EXPECT_TRUE(fs::is_symlink(link));
  }
  EXPECT_FALSE(fifo.was_needed()) << "saving waited for a reader of the FIFO";
  EXPECT_EQ(entries_in(dir.path()), 2u) << "nothing is left beside them";
}

// Permission bits do not bind root: these run as an unprivileged user.
TEST(SettingsSpecialFiles, AFileTheUserMayNotWriteIsNeverReplaced) {
  test::run_unprivileged([] {
    test::TempDir dir;
    const auto file = dir / "glimmerfen.toml";
    const std::string kept = "language = \"en\"\ngame_path = \"/games/wow\"\ndisclaimer_accepted = true\n"
                             "selected_files = [\"nampower.dll\"]\n";
    for (const mode_t mode : {mode_t{0000}, mode_t{0444}}) {
      SCOPED_TRACE(mode);
      test::write_file(file, kept);
      ASSERT_EQ(::chmod(file.c_str(), mode), 0);
      auto saved = save_config_to(Config::defaults(), file);
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error(), "Permission denied");
      EXPECT_EQ(mode_of(file) & 07777, mode);
      ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
      EXPECT_EQ(test::read_text(file), kept);
      EXPECT_EQ(entries_in(dir.path()), 1u);
      fs::remove(file);
    }
  });
}

TEST(SettingsSpecialFiles, AWritableFileInAReadOnlyFolderIsWrittenInPlace) {
  test::run_unprivileged([] {
    test::TempDir dir;
    const auto folder = dir / "ro";
    fs::create_directory(folder);
    const auto file = folder / "glimmerfen.toml";
    test::write_file(file, std::string(5000, '#'));  // longer than the document: its tail must go
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const auto link = dir / "link.toml";  // in a writable folder, to the file in the read-only one
    fs::create_symlink(file, link);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const WritableAgain restore{folder};

    ASSERT_TRUE(save_config_to(english(), file));
    EXPECT_EQ(load_config_from(file), english());
    EXPECT_EQ(mode_of(file) & 07777, 0640u);
    EXPECT_EQ(entries_in(folder), 1u);

    ASSERT_TRUE(save_config_to(Config::defaults(), link));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(load_config_from(file), Config::defaults());
    EXPECT_EQ(entries_in(folder), 1u);
    EXPECT_EQ(entries_in(dir.path()), 2u);

    // Read-only beside read-only is still refused, and left as it was.
    ASSERT_EQ(::chmod(file.c_str(), 0440), 0);
    EXPECT_FALSE(save_config_to(english(), file));
    EXPECT_EQ(load_config_from(file), Config::defaults());
  });
}

}  // namespace
}  // namespace gf
