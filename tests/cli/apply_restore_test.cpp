// Complete headless installs and restores: the real executable on a temporary
// game folder holding the synthetic client, with a local source folder or the
// same folder served over HTTP on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "common/bytes.h"
#include "config/config.h"
#include "support/catalog_file.h"
#include "support/folder_flock.h"
#include "support/http_server.h"
#include "support/launcher.h"
#include "support/pe_fixture.h"
#include "support/temp_dir.h"
#include "support/unanswered_fifo.h"
#include "vanilla_tweaks/vanilla_tweaks.h"
#include "vossel_patch/server_patch.h"

namespace gf {
namespace {

namespace fs = std::filesystem;

// Distinct contents of distinct lengths (below 1 MiB, so one progress report each).
std::string mod_contents(const ModFile& file, std::size_t index) {
  // The name prefix keeps the contents apart, and the index sets both the fill letter and the
  // length: index 0 for VanillaHelpers.dll gives the 18-character name, a colon and 10 'a's, 29
  // bytes in all.
  return std::string(file.name) + ":" + std::string(10 + 7 * index, static_cast<char>('a' + index));
}

// One decimal, as the overall progress line shows it: 29 done of 59 gives "49.2".
std::string percent(std::uint64_t done, std::uint64_t total) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(done) * 100.0 / static_cast<double>(total));
  return text;
}

// Each test gets its own temporary folder holding game/, with the synthetic client as WoW.exe, an
// empty Data/ and an old realmlist.wtf, next to source/, laid out the way the launcher reads a
// local source. dir_ and client_ are initialized before the constructor body runs, which uses
// both.
class ApplyRestore : public testing::Test {
 protected:
  ApplyRestore() {
    test::write_file(game() / "WoW.exe", client_);
    fs::create_directories(game() / "Data");
    test::write_file(game() / "realmlist.wtf", "set realmlist old.example\n");
    const auto catalog = mod_file_catalog();
    // Every catalog row goes to its source path for version 1172 with contents that depend on its
    // catalog index, so a later read can tell which source file landed where.
    for (std::size_t i = 0; i < catalog.size(); ++i) {
      test::write_file(dir_ / "source" / source_rel_path(catalog[i], "1172"), mod_contents(catalog[i], i));
    }
    // original/ holds what restore puts back; in this fixture it has only realmlist.wtf and
    // Data/sound.MPQ, so restore has exactly these two to copy.
    test::write_file(dir_ / "source/original/realmlist.wtf", "set realmlist original.example\n");
    test::write_file(dir_ / "source/original/Data/sound.MPQ", "original sound");
  }

  fs::path game() const { return dir_ / "game"; }
  std::string source_dir() const { return (dir_ / "source").string(); }

  // What "apply" prints for the chosen files before the patch lines.
  static std::string file_lines(const std::vector<ModFile>& chosen) {
    // Sizes are rebuilt from mod_contents, so each file needs the same index the constructor wrote
    // it with.
    const auto catalog = mod_file_catalog();
    std::uint64_t total = 0;
    std::vector<std::uint64_t> sizes;
    for (const ModFile& file : chosen) {
      // The position in the full catalog, not in chosen, is that index.
      const auto index = static_cast<std::size_t>(std::ranges::find(catalog, file) - catalog.begin());
      sizes.push_back(mod_contents(file, index).size());
      total += sizes.back();
    }
    std::string text;
    std::uint64_t done = 0;
    // Each file prints its name line, a progress line at 100%, a running overall line and its ok
    // line. Overall sets the sum so far against the total of the chosen files: with sizes 29 and
    // 30 the first overall line reads 49.2% (29 B/59 B).
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      const std::string name(chosen[i].name);
      const std::string size = format_size(sizes[i]);
      done += sizes[i];
      text += "  - " + name + "\n";
      // Each progress line starts with a carriage return, so a terminal rewrites it in place; the
      // trailing spaces are part of the expected text.
      text += "\r    " + name + ": 100.0% (" + size + "/" + size + ")   ";
      text += "\r    overall: " + percent(done, total) + "% (" + format_size(done) + "/" + format_size(total) + ")   ";
      text += "    [ok] " + name + " applied\n";
    }
    return text;
  }

  test::TempDir dir_;
  // Built once per test; the tests patch copies of it, so the unpatched bytes stay at hand for
  // comparison.
  const std::vector<std::uint8_t> client_ = test::make_client_pe();
};

// The whole catalog with both patches. The expected output and bytes come from running the two
// patch functions in this process on a copy of the client, the server patch first and the tweaks
// on top, the order the launcher reports them in.
TEST_F(ApplyRestore, InstallWithBothPatchesThenRestore) {
  // The patched executable and the labels that the two patch phases report.
  std::vector<std::uint8_t> patched = client_;
  const auto server_labels = apply_server_patch(patched, "1172");
  ASSERT_TRUE(server_labels.has_value()) << server_labels.error();
  Tweaks tweaks;
  tweaks.enabled = true;
  const auto tweak_labels = apply_vanilla_tweaks(patched, tweaks);
  ASSERT_TRUE(tweak_labels.has_value()) << tweak_labels.error();

  const auto catalog = mod_file_catalog();
  std::string names;
  // The files line names every catalog row in catalog order, separated by commas.
  for (const ModFile& file : catalog) names += (names.empty() ? "" : ", ") + std::string(file.name);
  std::string expected = "Glimmerfen launcher \u2014 apply (headless)\n"
                         "  game:    " + game().string() + "\n"
                         "  version: 1172\n"
                         "  source:  " + source_dir() + "\n"
                         "  files:   " + names + "\n"
                         "  vanilla tweaks: enabled\n"
                         "  server patch:   enabled\n"
                         "\n" + file_lines(catalog);
  expected += "  server patch: patching WoW.exe...\n";
  for (const auto& label : *server_labels) expected += "  server patch: " + label + " applied\n";
  expected += "  vanilla tweaks: patching WoW.exe...\n";
  for (const auto& label : *tweak_labels) expected += "  vanilla tweaks: " + label + " applied\n";
  expected += "\nDone.\n";

  // Without --files or --version every catalog file is installed for version 1172.
  const auto apply = test::run_launcher({"apply", "--game", game().string(), "--local-dir", source_dir(),
                                         "--vanilla-tweaks", "--server-patch"});
  EXPECT_EQ(apply.err, "");
  EXPECT_EQ(apply.out, expected);
  ASSERT_EQ(apply.exit_code, 0);

  for (std::size_t i = 0; i < catalog.size(); ++i) {
    EXPECT_EQ(test::read_text(dest_path(game(), catalog[i])), mod_contents(catalog[i], i)) << catalog[i].name;
  }
  // dlls.txt lists the installed DLLs in catalog order; dxvk.conf, though a plug-in row, is not in
  // it.
  EXPECT_EQ(test::read_text(game() / "dlls.txt"),
            "VanillaHelpers.dll\nno1600x1200.dll\nnampower.dll\nperf_boost.dll\nSuperWoWhook.dll\nUnitXP_SP3.dll\n"
            "d3d11.dll\n");
  // Patching keeps the untouched client as WoW.exe.original, which restore later puts back and
  // removes.
  EXPECT_EQ(test::read_bytes(game() / "WoW.exe.original"), client_);
  EXPECT_TRUE(test::read_bytes(game() / "WoW.exe") == patched);

  const auto restore = test::run_launcher({"restore", "--game", game().string(), "--local-dir", source_dir()});
  EXPECT_EQ(restore.err, "");
  // Restore removes the plug-ins in catalog order and then dlls.txt, puts WoW.exe back from its
  // backup, and only then copies the two originals.
  EXPECT_EQ(restore.out,
            "Glimmerfen launcher \u2014 restore (headless)\n"
            "  game:   " + game().string() + "\n"
            "  source: " + source_dir() + "\n"
            "\n"
            "  removed: VanillaHelpers.dll\n"
            "  removed: no1600x1200.dll\n"
            "  removed: nampower.dll\n"
            "  removed: perf_boost.dll\n"
            "  removed: SuperWoWhook.dll\n"
            "  removed: UnitXP_SP3.dll\n"
            "  removed: d3d11.dll\n"
            "  removed: dxvk.conf\n"
            "  removed: dlls.txt\n"
            "  restored: WoW.exe\n"
            "  \u2192 Data/sound.MPQ\n"
            "    [ok] Data/sound.MPQ restored\n"
            "  \u2192 realmlist.wtf\n"
            "    [ok] realmlist.wtf restored\n"
            "\nDone.\n");
  ASSERT_EQ(restore.exit_code, 0);

  EXPECT_TRUE(test::read_bytes(game() / "WoW.exe") == client_);
  for (const char* gone : {"WoW.exe.original", "dlls.txt", "VanillaHelpers.dll", "d3d11.dll", "dxvk.conf"}) {
    EXPECT_FALSE(fs::exists(game() / gone)) << gone;
  }
  EXPECT_EQ(test::read_text(game() / "realmlist.wtf"), "set realmlist original.example\n");
  EXPECT_EQ(test::read_text(game() / "Data/sound.MPQ"), "original sound");
  // Content archives that have no original stay as installed.
  EXPECT_TRUE(fs::exists(game() / "Data/patch-3.mpq"));
}

// Tweak values from the command line must land as the listed little-endian floats at fixed
// offsets. Where the server patch and the tweaks write the same bytes, the tweaks must win,
// because they run second. "--files none" picks no optional file, so only the required files are
// installed.
TEST_F(ApplyRestore, TweakValuesFromTheCommandLineLandAtTheirOffsetsOnTopOfTheServerPatch) {
  const auto apply = test::run_launcher({"apply", "--game", game().string(), "--local-dir", source_dir(), "--files",
                                         "none", "--server-patch", "--vanilla-tweaks", "--vanilla-fov", "2.1",
                                         "--vanilla-no-largeaddressaware", "--vanilla-no-quickloot",
                                         "--vanilla-maxcameradistance", "50", "--vanilla-nameplatedistance", "60"});
  EXPECT_EQ(apply.err, "");
  ASSERT_EQ(apply.exit_code, 0) << apply.out;
  // Read back byte by byte; the expected bytes are the little-endian IEEE 754
  // singles written out by hand, not anything the patch code computes.
  const auto exe = test::read_bytes(game() / "WoW.exe");
  // The checks below read exe at offsets taken from the client, so exe must be at least as long.
  ASSERT_GE(exe.size(), client_.size());
  struct Expected {
    std::size_t offset;
    const char* hex;
    const char* what;
  };
  for (const Expected& e : {
           Expected{0x4089B4, "66 66 06 40", "field of view 2.1"},
           Expected{0x4089A4, "00 00 48 42", "maximum camera distance 50"},
           Expected{0x40FED8, "00 40 1C 46", "far clip at its default 10000"},
           // Offsets that the server patch writes first and the tweaks after it.
           Expected{0x40C448, "00 00 70 42", "nameplate distance 60, not the server patch's 41"},
           Expected{0x3A4869, "27", "sound in background, not the server patch's 0x14"},
           Expected{0x126, "2F 01", "the server patch's characteristics, kept with the tweak off"},
       }) {
    EXPECT_EQ(test::bytes_at(exe, e.offset, test::hex_bytes(e.hex).size()), test::hex_bytes(e.hex)) << e.what;
  }
  // The quick-loot bytes stay as the client had them (which is not what the tweak writes).
  for (const std::size_t offset : {0xC1ECF, 0xC2B25}) {
    // If the client already held 0x75 there, an unchanged byte would not show that the skipped
    // tweak left it alone.
    ASSERT_NE(client_[offset], 0x75);
    EXPECT_EQ(exe[offset], client_[offset]) << offset;
  }
  EXPECT_TRUE(test::read_bytes(game() / "WoW.exe.original") == client_);
}

// Without --local-dir the source is mock-server-files-path in the working folder, so the source
// folder is renamed and the launcher runs in dir_.
TEST_F(ApplyRestore, DefaultsUseTheMockFolderOfTheWorkingFolderAndNoPatches) {
  fs::rename(dir_ / "source", dir_ / "mock-server-files-path");
  // Spaces around names and empty items in --files are dropped, and the two required files join
  // the list, which then follows catalog order: VanillaHelpers.dll first, realmlist.wtf last.
  const auto apply = test::run_launcher({"apply", "--game", game().string(), "--files", "nampower.dll , dxvk.conf,,"},
                                        dir_.path());
  const std::vector<ModFile> chosen{test::catalog_file("VanillaHelpers.dll"), test::catalog_file("nampower.dll"),
                                   test::catalog_file("dxvk.conf"), test::catalog_file("realmlist.wtf")};
  EXPECT_EQ(apply.err, "");
  EXPECT_EQ(apply.out, "Glimmerfen launcher \u2014 apply (headless)\n"
                       "  game:    " + game().string() + "\n"
                       "  version: 1172\n"
                       "  source:  mock-server-files-path\n"
                       "  files:   VanillaHelpers.dll, nampower.dll, dxvk.conf, realmlist.wtf\n"
                       "  vanilla tweaks: disabled\n"
                       "  server patch:   disabled\n"
                       "\n" + file_lines(chosen) + "\nDone.\n");
  EXPECT_EQ(apply.exit_code, 0);
  // Only the chosen DLLs are listed; with no patch WoW.exe stays as it was and no backup is made.
  EXPECT_EQ(test::read_text(game() / "dlls.txt"), "VanillaHelpers.dll\nnampower.dll\n");
  EXPECT_TRUE(test::read_bytes(game() / "WoW.exe") == client_);
  EXPECT_FALSE(fs::exists(game() / "WoW.exe.original"));
  EXPECT_FALSE(fs::exists(game() / "d3d11.dll"));

  // "build" is no restore source: it means the local folder there.
  const auto restore = test::run_launcher({"restore", "--game", game().string(), "--source", "build"}, dir_.path());
  EXPECT_EQ(restore.err, "");
  // Restore reports as removed only the plug-ins that were installed, then dlls.txt.
  EXPECT_TRUE(restore.out.starts_with("Glimmerfen launcher \u2014 restore (headless)\n"
                                      "  game:   " + game().string() + "\n"
                                      "  source: mock-server-files-path\n\n"
                                      "  removed: VanillaHelpers.dll\n"
                                      "  removed: nampower.dll\n"
                                      "  removed: dxvk.conf\n"
                                      "  removed: dlls.txt\n"
                                      "  \u2192 Data/sound.MPQ\n")) << restore.out;
  EXPECT_EQ(restore.exit_code, 0);
}

TEST_F(ApplyRestore, AJobThatFailsOnItsFirstFileEndsWithOne) {
  fs::remove(dir_ / "source/VanillaHelpers.dll");
  const auto apply = test::run_launcher({"apply", "--game", game().string(), "--local-dir", source_dir()});
  EXPECT_TRUE(apply.out.ends_with("  server patch:   disabled\n\n  - VanillaHelpers.dll\n")) << apply.out;
  EXPECT_EQ(apply.err, "\nerror applying VanillaHelpers.dll: source file missing: VanillaHelpers.dll\n");
  EXPECT_EQ(apply.exit_code, 1);
  EXPECT_FALSE(fs::exists(game() / "dlls.txt"));
}

// A client too short to be a PE fails the server patch only after all files are installed, and
// WoW.exe keeps its bytes.
TEST_F(ApplyRestore, AFailedPatchIsReportedOnStandardError) {
  test::write_file(game() / "WoW.exe", "MZ too short");
  const auto apply = test::run_launcher({"apply", "--game", game().string(), "--local-dir", source_dir(), "--files",
                                         "none", "--server-patch"});
  EXPECT_TRUE(apply.out.ends_with("    [ok] realmlist.wtf applied\n  server patch: patching WoW.exe...\n")) << apply.out;
  EXPECT_TRUE(apply.err.starts_with("\nerror applying WoW.exe: ")) << apply.err;
  EXPECT_EQ(apply.exit_code, 1);
  EXPECT_EQ(test::read_text(game() / "WoW.exe"), "MZ too short");
}

TEST_F(ApplyRestore, ADamagedSectionLayoutIsRefusedAndWoWExeKept) {
    // The optional header follows the 4-byte PE signature and the 20-byte file header; each
    // section header is 40 bytes long.
    constexpr std::size_t kOptionalHeader = test::kClientPeOffset + 24;
  const auto header = [](std::size_t index) { return test::kClientSectionTable + 40 * index; };
  const std::string bad = "not a valid PE executable (";
  struct Case {
    const char* what;
    std::vector<std::uint8_t> exe;
    std::string message;
  };
  std::vector<Case> cases;

  auto odd_alignment = test::make_client_pe();
  // FileAlignment lies 36 bytes into the optional header; 0x300 is 768, which is no power of two.
  store_le32(odd_alignment, kOptionalHeader + 36, 0x300);
  cases.push_back({"file alignment not a power of two", odd_alignment,
                   bad + "file alignment 768 is not a power of two from 512 to 65536)"});

  // 1 KiB: the headers and one empty section right behind them. The alignment alone would
  // make a 4 GiB file.
  auto tiny = test::make_client_pe();
  tiny.resize(0x400);
  // NumberOfSections sits 6 bytes past the PE offset, and a SizeOfRawData of 0 leaves the single
  // section with no data, so only the alignment is wrong.
  store_le16(tiny, test::kClientPeOffset + 6, 1);
  store_le32(tiny, header(0) + 16, 0);
  store_le32(tiny, kOptionalHeader + 36, 0xFFFE0000u);
  cases.push_back({"huge file alignment", tiny, bad + "file alignment 4294836224 is not a power of two from 512 to 65536)"});

  // Full headers: making room moves every raw data pointer by one file alignment.
  auto wrapping = test::make_client_pe(false);
  // The last section's PointerToRawData becomes 0xFFFFFE00; moving it by one file alignment would
  // pass 2^32.
  store_le32(wrapping, header(test::client_section_count(false) - 1) + 20, 0xFFFFFE00u);
  cases.push_back({"raw data pointer that would wrap", wrapping, bad + "section 12 raw data would move beyond 4 GiB)"});

  auto over_headers = test::make_client_pe();
  // Section 3 gets no raw data and a zero pointer, which leaves the added .tdata section no room
  // behind the headers.
  store_le32(over_headers, header(3) + 16, 0);
  store_le32(over_headers, header(3) + 20, 0);
  cases.push_back({"new section over the headers", over_headers, bad + ".tdata would overlap the headers)"});

  // Each damaged client is refused before anything is written: the output stops at the patching
  // line and WoW.exe keeps its exact bytes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::write_file(game() / "WoW.exe", c.exe);
    const auto apply = test::run_launcher({"apply", "--game", game().string(), "--local-dir", source_dir(), "--files",
                                           "none", "--server-patch"});
    EXPECT_TRUE(apply.out.ends_with("  server patch: patching WoW.exe...\n")) << apply.out;
    EXPECT_EQ(apply.err, "\nerror applying WoW.exe: " + c.message + "\n");
    EXPECT_EQ(apply.exit_code, 1);
    EXPECT_TRUE(test::read_bytes(game() / "WoW.exe") == c.exe);
  }
}

// A FIFO at the path would block a plain read until a writer appears, so the command has to look
// at the file type first and fail.
TEST_F(ApplyRestore, AFifoAsTheExecutableOrItsBackupEndsTheCommandInsteadOfBlockingIt) {
  // The prefix put before the reason when the backup, not WoW.exe, is the file that cannot be
  // used.
  const std::string damaged =
      "backup WoW.exe.original cannot be used, WoW.exe left as it is (replace or remove the backup): ";
  {
    fs::remove(game() / "WoW.exe");
    test::UnansweredFifo exe(game() / "WoW.exe");
    const auto apply = test::run_launcher({"apply", "--game", game().string(), "--local-dir", source_dir(), "--files",
                                           "none", "--server-patch"});
    EXPECT_EQ(apply.err, "\nerror applying WoW.exe: not a regular file (FIFO)\n");
    EXPECT_EQ(apply.exit_code, 1);
    // No backup is made from a FIFO.
    EXPECT_FALSE(fs::exists(game() / "WoW.exe.original"));
    // Restoring over it is refused just the same, and the backup stays.
    test::write_file(game() / "WoW.exe.original", client_);
    const auto restore = test::run_launcher({"restore", "--game", game().string(), "--local-dir", source_dir()});
    EXPECT_EQ(restore.err, "\nerror restoring WoW.exe: not a regular file (FIFO)\n");
    EXPECT_EQ(restore.exit_code, 1);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(game() / "WoW.exe")));
    EXPECT_TRUE(test::read_bytes(game() / "WoW.exe.original") == client_);
  }
  fs::remove(game() / "WoW.exe");
  fs::remove(game() / "WoW.exe.original");
  test::write_file(game() / "WoW.exe", client_);
  // Second case: a regular client and a FIFO as its backup.
  test::UnansweredFifo backup(game() / "WoW.exe.original");
  const auto apply = test::run_launcher({"apply", "--game", game().string(), "--local-dir", source_dir(), "--files",
                                         "none", "--server-patch"});
  // Apply checks the backup before patching and refuses it, leaving WoW.exe unchanged.
  EXPECT_EQ(apply.err, "\nerror applying WoW.exe: " + damaged + "not a regular file (FIFO)\n");
  EXPECT_EQ(apply.exit_code, 1);
  EXPECT_TRUE(test::read_bytes(game() / "WoW.exe") == client_);
  // For a restore a FIFO is no backup: WoW.exe stays, and so does the FIFO.
  const auto restore = test::run_launcher({"restore", "--game", game().string(), "--local-dir", source_dir()});
  EXPECT_EQ(restore.err, "");
  EXPECT_EQ(restore.exit_code, 0);
  EXPECT_EQ(restore.out.find("restored: WoW.exe"), std::string::npos) << restore.out;
  EXPECT_TRUE(test::read_bytes(game() / "WoW.exe") == client_);
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(game() / "WoW.exe.original")));
}

// An empty backup fails PE validation, so neither restore nor apply puts it over the patched
// WoW.exe, and both leave the backup as it is.
TEST_F(ApplyRestore, AnEmptyBackupIsNotPutOverTheExecutable) {
  std::vector<std::uint8_t> patched = client_;
  ASSERT_TRUE(apply_server_patch(patched, "1172"));
  test::write_file(game() / "WoW.exe", patched);
  test::write_file(game() / "WoW.exe.original", "");
  // Both commands give the same message; only the verb differs.
  const auto refused = [](const std::string& verb) {
    return "\nerror " + verb + " WoW.exe: backup WoW.exe.original cannot be used, WoW.exe left as it is (replace or "
           "remove the backup): not a valid PE executable (missing DOS header)\n";
  };
  const auto restore = test::run_launcher({"restore", "--game", game().string(), "--local-dir", source_dir()});
  EXPECT_EQ(restore.out.find("restored: WoW.exe"), std::string::npos) << restore.out;
  EXPECT_EQ(restore.err, refused("restoring"));
  EXPECT_EQ(restore.exit_code, 1);
  EXPECT_TRUE(test::read_bytes(game() / "WoW.exe") == patched);
  EXPECT_EQ(fs::file_size(game() / "WoW.exe.original"), 0u);

  const auto apply = test::run_launcher({"apply", "--game", game().string(), "--local-dir", source_dir(), "--files",
                                         "none", "--vanilla-tweaks"});
  EXPECT_EQ(apply.err, refused("applying"));
  EXPECT_EQ(apply.exit_code, 1);
  EXPECT_TRUE(test::read_bytes(game() / "WoW.exe") == patched);
  EXPECT_EQ(fs::file_size(game() / "WoW.exe.original"), 0u);
}

// While another process holds the game folder through FolderFlock, both commands must fail at once
// with the busy message instead of waiting.
TEST_F(ApplyRestore, ACommandOnAGameFolderThatAnotherProgramHoldsFailsAtOnce) {
  test::FolderFlock other(game());
  ASSERT_TRUE(other.held());
  const std::string busy = " " + game().string() + ": another install or restore is using " + game().string() + "\n";
  const auto apply = test::run_launcher({"apply", "--game", game().string(), "--local-dir", source_dir(),
                                         "--server-patch"});
  // Apply prints its header and then fails on the folder, before any file line.
  EXPECT_TRUE(apply.out.ends_with("  server patch:   enabled\n\n")) << apply.out;
  EXPECT_EQ(apply.err, "\nerror applying" + busy);
  EXPECT_EQ(apply.exit_code, 1);
  const auto restore = test::run_launcher({"restore", "--game", game().string(), "--local-dir", source_dir()});
  EXPECT_EQ(restore.err, "\nerror restoring" + busy);
  EXPECT_EQ(restore.exit_code, 1);
  std::vector<std::string> entries;
  // Only the three fixture entries remain, so neither command created anything, and the server
  // list keeps its old contents.
  for (const auto& entry : fs::directory_iterator(game())) entries.push_back(entry.path().filename().string());
  std::ranges::sort(entries);
  EXPECT_EQ(entries, (std::vector<std::string>{"Data", "WoW.exe", "realmlist.wtf"}));
  EXPECT_EQ(test::read_text(game() / "realmlist.wtf"), "set realmlist old.example\n");
}

// The same source folder served over HTTP; the source name matches in any letter case ("Remote",
// "remote").
TEST_F(ApplyRestore, InstallAndRestoreFromAWebServer) {
  test::HttpServer server(dir_ / "source");
  const std::string base = server.url();
  // find_last_not_of('/') + 1 cuts every trailing slash, so a base ending in "x//" is shown ending
  // in "x".
  const std::string shown = base.substr(0, base.find_last_not_of('/') + 1);
  const auto catalog = mod_file_catalog();
  const std::vector<ModFile> chosen{test::catalog_file("VanillaHelpers.dll"), test::catalog_file("d3d11.dll"),
                                   test::catalog_file("realmlist.wtf"), test::catalog_file("sound.MPQ")};

  const auto apply = test::run_launcher({"apply", "--game", game().string(), "--source", "Remote", "--url", base,
                                         "--files", "d3d11.dll,sound.MPQ", "--server-patch"});
  EXPECT_EQ(apply.err, "");
  std::vector<std::uint8_t> patched = client_;
  const auto labels = apply_server_patch(patched, "1172");
  ASSERT_TRUE(labels.has_value()) << labels.error();
  std::string expected = "Glimmerfen launcher \u2014 apply (headless)\n"
                         "  game:    " + game().string() + "\n"
                         "  version: 1172\n"
                         "  source:  " + shown + "\n"
                         "  files:   VanillaHelpers.dll, d3d11.dll, realmlist.wtf, sound.MPQ\n"
                         "  vanilla tweaks: disabled\n"
                         "  server patch:   enabled\n"
                         "\n" + file_lines(chosen) + "  server patch: patching WoW.exe...\n";
  for (const auto& label : *labels) expected += "  server patch: " + label + " applied\n";
  EXPECT_EQ(apply.out, expected + "\nDone.\n");
  ASSERT_EQ(apply.exit_code, 0);
  for (const ModFile& file : chosen) {
    const auto index = static_cast<std::size_t>(std::ranges::find(catalog, file) - catalog.begin());
    EXPECT_EQ(test::read_text(dest_path(game(), file)), mod_contents(file, index)) << file.name;
  }
  EXPECT_EQ(test::read_text(game() / "dlls.txt"), "VanillaHelpers.dll\nd3d11.dll\n");
  EXPECT_TRUE(test::read_bytes(game() / "WoW.exe") == patched);
  // Every file was asked for its size, then fetched with HEAD before GET.
  const auto requests = server.requests();
  EXPECT_NE(std::ranges::find(requests, "GET /1172/Data/sound.MPQ"), requests.end());
  EXPECT_NE(std::ranges::find(requests, "HEAD /VanillaHelpers.dll"), requests.end());

  // The server cannot be listed: the restore asks for its two known originals.
  const auto restore = test::run_launcher({"restore", "--game", game().string(), "--source", "remote", "--url", base});
  EXPECT_EQ(restore.err, "");
  // The originals come back in the order they are asked for: realmlist.wtf before Data/sound.MPQ.
  EXPECT_EQ(restore.out,
            "Glimmerfen launcher \u2014 restore (headless)\n"
            "  game:   " + game().string() + "\n"
            "  source: " + shown + "\n"
            "\n"
            "  removed: VanillaHelpers.dll\n"
            "  removed: d3d11.dll\n"
            "  removed: dlls.txt\n"
            "  restored: WoW.exe\n"
            "  \u2192 realmlist.wtf\n"
            "    [ok] realmlist.wtf restored\n"
            "  \u2192 Data/sound.MPQ\n"
            "    [ok] Data/sound.MPQ restored\n"
            "\nDone.\n");
  ASSERT_EQ(restore.exit_code, 0);
  EXPECT_TRUE(test::read_bytes(game() / "WoW.exe") == client_);
  EXPECT_EQ(test::read_text(game() / "realmlist.wtf"), "set realmlist original.example\n");
  EXPECT_EQ(test::read_text(game() / "Data/sound.MPQ"), "original sound");
}

TEST_F(ApplyRestore, AnUnreadableContentLengthIsNoSizeAndTheWholeBodyIsInstalled) {
  // A content archive large enough to span several chunks and progress steps.
  std::string archive(1500000, '\0');
  // i*131 alone repeats every 256 bytes; adding i>>12 changes the pattern every 4096 bytes, so a
  // misplaced or repeated chunk shows in the comparison.
  for (std::size_t i = 0; i < archive.size(); ++i) archive[i] = static_cast<char>(i * 131 + (i >> 12));
  test::write_file(dir_ / "source/1172/Data/sound.MPQ", archive);
  test::HttpServer server(dir_ / "source");
  const auto catalog = mod_file_catalog();
  // The server sends these values for HEAD and GET, then the whole file, then closes.
  for (const std::string value : {"12a", "1%20500%20000"}) {
    SCOPED_TRACE(value);
    // Data is emptied each round, so the second value cannot pass on a file left by the first.
    fs::remove_all(game() / "Data");
    fs::create_directories(game() / "Data");
    const std::string base = server.url("length/" + value);
    const auto apply = test::run_launcher(
        {"apply", "--game", game().string(), "--source", "remote", "--url", base, "--files", "sound.MPQ"});
    EXPECT_EQ(apply.err, "");
    // Without a size anywhere no progress line is shown.
    EXPECT_TRUE(apply.out.ends_with("\n\n"
                                    "  - VanillaHelpers.dll\n    [ok] VanillaHelpers.dll applied\n"
                                    "  - realmlist.wtf\n    [ok] realmlist.wtf applied\n"
                                    "  - sound.MPQ\n    [ok] sound.MPQ applied\n"
                                    "\nDone.\n"))
        << apply.out;
    EXPECT_EQ(apply.exit_code, 0);
    // catalog[0] and catalog[8] are VanillaHelpers.dll and realmlist.wtf, written by the
    // constructor with those indexes.
    EXPECT_EQ(test::read_text(game() / "VanillaHelpers.dll"), mod_contents(catalog[0], 0));
    EXPECT_EQ(test::read_text(game() / "realmlist.wtf"), mod_contents(catalog[8], 8));
    EXPECT_TRUE(test::read_text(game() / "Data/sound.MPQ") == archive);
  }

  // A readable length that the body does not reach still fails the file.
  fs::remove(game() / "VanillaHelpers.dll");
  // The drop route closes before the announced length is reached: the first file fails with exit
  // code 1 and nothing is left at its destination.
  const auto cut = test::run_launcher(
      {"apply", "--game", game().string(), "--source", "remote", "--url", server.url("drop"), "--files", "none"});
  EXPECT_TRUE(cut.err.starts_with("\nerror applying VanillaHelpers.dll: transfer closed with ")) << cut.err;
  EXPECT_EQ(cut.exit_code, 1);
  EXPECT_FALSE(fs::exists(game() / "VanillaHelpers.dll"));
}

// Against an empty server folder the first file, VanillaHelpers.dll, gets a 404 that ends the job
// with code 1 and leaves no file behind.
TEST_F(ApplyRestore, AWebServerWithoutTheFileFailsTheJob) {
  test::HttpServer server(dir_ / "empty");
  const auto apply = test::run_launcher({"apply", "--game", game().string(), "--source", "remote", "--url",
                                         server.url(), "--files", "none"});
  EXPECT_TRUE(apply.out.ends_with("\n  - VanillaHelpers.dll\n")) << apply.out;
  EXPECT_TRUE(apply.err.starts_with("\nerror applying VanillaHelpers.dll: ")) << apply.err;
  EXPECT_NE(apply.err.find("404"), std::string::npos) << apply.err;
  EXPECT_EQ(apply.exit_code, 1);
  EXPECT_FALSE(fs::exists(game() / "VanillaHelpers.dll"));
}

}  // namespace
}  // namespace gf
