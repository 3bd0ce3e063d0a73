/*
 * Checks writing a Config back out: config_document renders the text, and save_config_to writes it
 * or returns an error text. A default Config must come out byte for byte as kDefaultDocument, and
 * any Config must load back as itself. Other tests pin the printing of floats, NaN and the
 * optional camera distance. They also check that unknown keys are dropped, that bad text or a
 * refusing folder leaves the file untouched with a system message, and that replacement keeps
 * permissions.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "config/config.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace gf {
namespace {

// Keys come out in a fixed order, root keys first and then one section per table.
// maxcameradistance has no line because the defaults leave it unset. Whole floats gain ".0", and
// fov shows the float's binary value rather than a short decimal.
constexpr const char* kDefaultDocument =
    "source_mode = \"Build\"\n"
    "local_source_dir = \"mock-server-files-path\"\n"
    "remote_base_url = \"https://files.glimmerfen.net/files/\"\n"
    "free_files_manifest_url = \"https://glimmerfen.net/free-files/manifest.json\"\n"
    "language = \"pt-BR\"\n"
    "disclaimer_accepted = false\n"
    "game_path = \"\"\n"
    "version = \"1172\"\n"
    "selected_files = []\n"
    "client_335_path = \"\"\n"
    "\n"
    "[vanilla_tweaks]\n"
    "enabled = true\n"
    "fov = 1.9249999523162842\n"
    "farclip = 10000.0\n"
    "frilldistance = 300.0\n"
    "nameplatedistance = 41.0\n"
    "soundchannels = 64\n"
    "no_fov = false\n"
    "no_farclip = false\n"
    "no_frilldistance = false\n"
    "no_sound_in_background = false\n"
    "no_quickloot = false\n"
    "no_nameplatedistance = false\n"
    "no_soundchannels = false\n"
    "no_largeaddressaware = false\n"
    "no_cameraskipfix = false\n"
    "\n"
    "[server_patch]\n"
    "enabled = true\n";

// Every field moves off its default, with values that stress quoting and number printing. They
// include both quote kinds, backslashes, a tab, a newline, non-ASCII text, a control byte, a
// repeated list entry, negative zero, the smallest subnormal and the int32 minimum.
Config unusual_config() {
  Config c = Config::defaults();
  c.source_mode = SourceMode::Remote;
  c.local_source_dir = "C:\\mods\\\"quoted\" 'single' tab\there";
  c.remote_base_url = "https://example.org/a b/";
  c.free_files_manifest_url = "";
  c.language = "en";
  c.disclaimer_accepted = true;
  c.game_path = "/home/jogador/World of Warcraft – 1.12 ✓\nnext line";
  c.version = "1171";
  c.selected_files = {"nampower.dll", "patch-3.mpq", "nampower.dll", "odd\x01name"};
  // Three single quotes would close a multi-line literal string, so this value cannot be written
  // in that form.
  c.client_335_path = "'''";
  auto& t = c.vanilla_tweaks;
  t.enabled = false;
  t.fov = 0.1f;
  t.farclip = 1e30f;
  t.frilldistance = -0.0f;
  t.nameplatedistance = 1.401298464e-45f;  // the smallest subnormal
  t.soundchannels = std::numeric_limits<std::int32_t>::min();
  t.maxcameradistance = 123.456f;
  t.no_fov = t.no_farclip = t.no_frilldistance = t.no_sound_in_background = true;
  t.no_quickloot = t.no_nameplatedistance = t.no_soundchannels = true;
  t.no_largeaddressaware = t.no_cameraskipfix = true;
  c.server_patch.enabled = false;
  return c;
}

TEST(SaveConfig, DefaultDocumentByteForByte) {
  test::TempDir dir;
  const auto file = dir / "glimmerfen.toml";
  ASSERT_TRUE(save_config_to(Config::defaults(), file));
  EXPECT_EQ(test::read_text(file), kDefaultDocument);
  EXPECT_EQ(load_config_from(file), Config::defaults());
}

TEST(SaveConfig, SaveThenLoadIsTheIdentity) {
  test::TempDir dir;
  const auto file = dir / "glimmerfen.toml";
  Config without_camera = unusual_config();
  // The third Config leaves the optional unset, so an absent key must also read back as absent.
  without_camera.vanilla_tweaks.maxcameradistance.reset();
  for (const Config& config : {Config::defaults(), unusual_config(), without_camera}) {
    ASSERT_TRUE(save_config_to(config, file));
    const Config loaded = load_config_from(file);
    EXPECT_EQ(loaded, config) << test::read_text(file);
    EXPECT_EQ(loaded.vanilla_tweaks.maxcameradistance.has_value(), config.vanilla_tweaks.maxcameradistance.has_value());
    // -0.0f == 0.0f, so equality alone cannot show that the sign of frilldistance survived;
    // signbit does.
    EXPECT_EQ(std::signbit(loaded.vanilla_tweaks.frilldistance), std::signbit(config.vanilla_tweaks.frilldistance));
  }
}

TEST(SaveConfig, LayoutOfTheOptionalAndOfLists) {
  Config c = Config::defaults();
  c.selected_files = {"a.dll", "b.dll"};
  c.vanilla_tweaks.maxcameradistance = 50.0f;
  c.vanilla_tweaks.farclip = 1e30f;
  c.vanilla_tweaks.frilldistance = 0.1f;
  c.vanilla_tweaks.nameplatedistance = std::numeric_limits<float>::quiet_NaN();
  auto doc = config_document(c);
  ASSERT_TRUE(doc);
  EXPECT_NE(doc->find("\nselected_files = [\"a.dll\", \"b.dll\"]\n"), std::string::npos) << *doc;
  EXPECT_NE(doc->find("\nsoundchannels = 64\nmaxcameradistance = 50.0\nno_fov = false\n"), std::string::npos) << *doc;
  // 1e30f is written as the full decimal of its value with no exponent, and 0.1f as the decimal of
  // its widened double.
  EXPECT_NE(doc->find("\nfarclip = 1000000015047466219876688855040.0\n"), std::string::npos) << *doc;
  EXPECT_NE(doc->find("\nfrilldistance = 0.10000000149011612\n"), std::string::npos) << *doc;
  EXPECT_NE(doc->find("\nnameplatedistance = nan\n"), std::string::npos) << *doc;
  // A negative NaN is still written without its sign.
  c.vanilla_tweaks.nameplatedistance = -std::numeric_limits<float>::quiet_NaN();
  doc = config_document(c);
  ASSERT_TRUE(doc);
  EXPECT_NE(doc->find("\nnameplatedistance = nan\n"), std::string::npos) << *doc;
  // NaN never equals itself, so the reread value is checked with isnan rather than by comparing
  // Configs.
  auto reread = parse_config(*doc);
  ASSERT_TRUE(reread);
  EXPECT_TRUE(std::isnan(reread->vanilla_tweaks.nameplatedistance));
}

// The table form is read but written back as the plain string, and unknown keys at the root and in
// a table are not kept.
TEST(SaveConfig, SourceModeTableIsWrittenBackAsString) {
  test::TempDir dir;
  const auto file = dir / "glimmerfen.toml";
  test::write_file(file, "source_mode = { Remote = {} }\nmystery = 1\n[vanilla_tweaks]\nextra = true\n");
  Config c = load_config_from(file);
  EXPECT_EQ(c.source_mode, SourceMode::Remote);
  ASSERT_TRUE(save_config_to(c, file));
  const std::string text = test::read_text(file);
  // rfind from position 0 returns 0 only when the text starts with that line.
  EXPECT_EQ(text.rfind("source_mode = \"Remote\"\n", 0), 0u) << text;
  EXPECT_EQ(text.find("mystery"), std::string::npos);
  EXPECT_EQ(text.find("extra"), std::string::npos);
}

// The old content must survive a refused save, and the error must name the offending field.
TEST(SaveConfig, TextThatIsNotUtf8FailsAndWritesNothing) {
  test::TempDir dir;
  const auto file = dir / "glimmerfen.toml";
  test::write_file(file, "language = \"en\"\n");
  Config c = Config::defaults();
  c.game_path = "/games/\xff";
  auto saved = save_config_to(c, file);
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().find("game_path"), std::string::npos) << saved.error();
  EXPECT_EQ(test::read_text(file), "language = \"en\"\n");
}

// The error is the system's own text for the failing call. A missing parent folder and a folder
// without write permission give different messages.
TEST(SaveConfig, UnwritableFolderGivesTheSystemText) {
  test::TempDir dir;
  auto missing = save_config_to(Config::defaults(), dir / "gone" / "glimmerfen.toml");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");

  // Root ignores permission bits, so the read-only case runs as an unprivileged user.
  test::run_unprivileged([] {
    test::TempDir own;
    const auto folder = own / "ro";
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0555);
    auto saved = save_config_to(Config::defaults(), folder / "glimmerfen.toml");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Permission denied");
    EXPECT_FALSE(std::filesystem::exists(folder / "glimmerfen.toml"));
  });
}

// The old file is 10000 bytes, longer than the new document, so any leftover tail would show in
// the comparison. Mode 0600 must survive the replacement.
TEST(SaveConfig, ReplacesTheWholeFileAndKeepsItsPermissions) {
  test::TempDir dir;
  const auto file = dir / "glimmerfen.toml";
  test::write_file(file, std::string(10000, '#'));
  ::chmod(file.c_str(), 0600);
  ASSERT_TRUE(save_config_to(Config::defaults(), file));
  EXPECT_EQ(test::read_text(file), kDefaultDocument);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No temporary file is left beside it.
  std::size_t entries = 0;
  // Only the settings file may remain in the folder.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace gf
