/*
 * Tests run_install against a game folder that holds a synthetic PE client as WoW.exe, with a
 * SteeredSource over a mods folder laid out for version 1172. Each test builds an InstallJob, runs
 * it on the test's own thread through run_install_rendered, and compares both the rendered message
 * lines and the files left behind. The expected patch lines and bytes come from calling
 * apply_server_patch and then apply_vanilla_tweaks on a copy of the client. The tests pin the
 * job's order: file transfers, then dlls.txt, then the WoW.exe.original backup, the server patch
 * and the tweaks. They also cover cancellation, missing sizes, failures and a dropped receiver.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "common/errno_text.h"
#include "job_test_support.h"
#include "jobs/jobs.h"
#include "source/source_factory.h"
#include "support/http_server.h"
#include "support/pe_fixture.h"
#include "support/temp_dir.h"
#include "vanilla_tweaks/vanilla_tweaks.h"
#include "vossel_patch/server_patch.h"

namespace gf {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

using test::MiB;
// Two MiB plus 10 bytes makes the transfer report three times, at 1 MiB, at 2 MiB and at the full
// 2097162 bytes. The full-install expectation therefore has three FileProgress/Overall pairs for
// this file.
constexpr std::uint64_t kD3d11Size = 2 * MiB + 10;
// Under one MiB, so this file gets a single progress report, and that report comes only after the
// file is in place.
constexpr std::uint64_t kPatch3Size = 300000;
// Its length counts toward the job total and gives the single realmlist progress line.
const std::string kRealmlist = "set realmlist logon.glimmerfen.net\n";

// Deterministic bytes that differ by seed, so a truncated, shifted or swapped copy fails the byte
// comparison. Seeds 1 and 2 keep d3d11.dll and patch-3.mpq from having equal contents.
std::vector<std::uint8_t> pattern(std::size_t n, unsigned seed) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>((i * 2654435761u + seed) >> 11);
  return bytes;
}

using test::n;

// Turns the tweak phase off entirely, unlike setting every individual tweak off. Combined with
// server_patch false, the job never touches WoW.exe and makes no backup.
Tweaks tweaks_off() {
  Tweaks t;
  t.enabled = false;
  return t;
}

// A game folder holding the synthetic client and a local source laid out for version 1172.
class InstallJobTest : public ::testing::Test {
 protected:
  // Top-level DLLs and dxvk.conf sit at the mods root, while realmlist.wtf and patch-3.mpq sit
  // under 1172. The cancel test for "1172/Data/patch-3.mpq" shows that the version folder is part
  // of the source name. dxvk.conf is empty, so its transfer reports 0/0.
  void SetUp() override {
    game = dir / "game";
    fs::create_directories(game / "Data");
    client = test::make_client_pe();
    test::write_file(game / "WoW.exe", client);
    const auto src = dir / "mods";
    test::write_file(src / "VanillaHelpers.dll", "VH-v1");
    test::write_file(src / "d3d11.dll", pattern(kD3d11Size, 1));
    test::write_file(src / "dxvk.conf", "");
    test::write_file(src / "1172" / "realmlist.wtf", kRealmlist);
    test::write_file(src / "1172" / "Data" / "patch-3.mpq", pattern(kPatch3Size, 2));
    source = std::make_shared<test::SteeredSource>(src);
  }

  // Every job shares the fixture's one SteeredSource, so steering fields that a test sets
  // beforehand (unknown_sizes, cancel_in, cancel_at, on_fetch) apply to the job it runs. The files
  // keep the order given, and that order sets the message order and the dlls.txt order.
  InstallJob job(std::initializer_list<std::string_view> names, bool server_patch, Tweaks tweaks) const {
    InstallJob j;
    j.game_path = game.string();
    j.version = "1172";
    for (auto name : names) j.files.push_back(test::catalog_file(name));
    j.tweaks = tweaks;
    j.server_patch = server_patch;
    j.source = source;
    return j;
  }

  // Default-constructed Tweaks, unlike tweaks_off(), leaves the tweak phase on, so this job runs
  // every phase.
  InstallJob full_job() const {
    return job({"VanillaHelpers.dll", "d3d11.dll", "realmlist.wtf", "patch-3.mpq"}, true, Tweaks{});
  }

  // The executable after the server patch and then the default tweaks, with the lines they give.
  std::vector<std::uint8_t> patched_client(Lines& log) const {
    // The server patch goes first and the tweaks go over its result, as the job does. The final
    // bytes match the job's WoW.exe only if the job keeps that order.
    auto exe = client;
    auto server = apply_server_patch(exe, "1172");
    EXPECT_TRUE(server) << server.error();
    // Version 1172's server patch applies 20 labelled changes; each label becomes one "applied"
    // log line.
    EXPECT_EQ(server->size(), 20u);
    // Renderer prefixes Log messages with "Log ", so these strings equal the rendered lines the
    // job's own Log messages produce.
    log.push_back("Log server patch: patching WoW.exe...");
    for (const auto& label : *server) log.push_back("Log server patch: " + label + " applied");
    auto tweaks = apply_vanilla_tweaks(exe, Tweaks{});
    EXPECT_TRUE(tweaks) << tweaks.error();
    EXPECT_FALSE(tweaks->empty());
    log.push_back("Log vanilla tweaks: patching WoW.exe...");
    for (const auto& label : *tweaks) log.push_back("Log vanilla tweaks: " + label + " applied");
    return exe;
  }

  // dlls.txt lists only the .dll names, in job order, one a line with a trailing newline;
  // realmlist.wtf and patch-3.mpq are left out.
  void expect_installed_files() const {
    EXPECT_EQ(test::read_text(game / "VanillaHelpers.dll"), "VH-v1");
    EXPECT_EQ(test::read_bytes(game / "d3d11.dll"), pattern(kD3d11Size, 1));
    EXPECT_EQ(test::read_text(game / "realmlist.wtf"), kRealmlist);
    EXPECT_EQ(test::read_bytes(game / "Data" / "patch-3.mpq"), pattern(kPatch3Size, 2));
    EXPECT_EQ(test::read_text(game / "dlls.txt"), "VanillaHelpers.dll\nd3d11.dll\n");
  }

  // Cleared when the fixture is destroyed; every path the tests use lies below it.
  test::TempDir dir;
  fs::path game;
  std::vector<std::uint8_t> client;
  std::shared_ptr<test::SteeredSource> source;
};

TEST_F(InstallJobTest, FullInstallSendsEveryMessageInOrderAndPatchesOnTopOfTheBackup) {
  // Every size is known from the local source, so the total is exact from the start: 5 bytes of
  // "VH-v1" plus d3d11.dll, realmlist.wtf and patch-3.mpq.
  const std::uint64_t total = 5 + kD3d11Size + kRealmlist.size() + kPatch3Size;
  const std::uint64_t after_realmlist = 5 + kD3d11Size + kRealmlist.size();
  // Overall's done value accumulates across files; for example, after d3d11's first report it is 5
  // + 1048576 = 1048581.
  Lines expected = {
      "Started",
      "FileStarted VanillaHelpers.dll",
      "FileProgress VanillaHelpers.dll 5/5",
      "Overall 5/" + n(total),
      "FileDone VanillaHelpers.dll written",
      "FileStarted d3d11.dll",
      "FileProgress d3d11.dll " + n(MiB) + "/" + n(kD3d11Size),
      "Overall " + n(5 + MiB) + "/" + n(total),
      "FileProgress d3d11.dll " + n(2 * MiB) + "/" + n(kD3d11Size),
      "Overall " + n(5 + 2 * MiB) + "/" + n(total),
      "FileProgress d3d11.dll " + n(kD3d11Size) + "/" + n(kD3d11Size),
      "Overall " + n(5 + kD3d11Size) + "/" + n(total),
      "FileDone d3d11.dll written",
      "FileStarted realmlist.wtf",
      "FileProgress realmlist.wtf " + n(kRealmlist.size()) + "/" + n(kRealmlist.size()),
      "Overall " + n(after_realmlist) + "/" + n(total),
      "FileDone realmlist.wtf written",
      "FileStarted patch-3.mpq",
      "FileProgress patch-3.mpq " + n(kPatch3Size) + "/" + n(kPatch3Size),
      "Overall " + n(total) + "/" + n(total),
      "FileDone patch-3.mpq written",
  };
  Lines patch_log;
  const auto exe = patched_client(patch_log);
  // The patch logs follow the last FileDone, and Finished comes after the tweaks.
  expected.insert(expected.end(), patch_log.begin(), patch_log.end());
  expected.push_back("Finished");

  EXPECT_EQ(test::run_install_rendered(full_job()), expected);
  expect_installed_files();
  // The installed executable carries both patches, while the backup keeps the unpatched client.
  EXPECT_TRUE(test::read_bytes(game / "WoW.exe") == exe);
  EXPECT_TRUE(test::read_bytes(game / "WoW.exe.original") == client);
}

TEST_F(InstallJobTest, SecondInstallFindsFilesUpToDateAndKeepsTheFirstBackup) {
  // The second run finds every file matching and reports only FileStarted/FileDone "up to date",
  // with no progress lines. Only these first nine lines are compared, because the patch log
  // follows them.
  ASSERT_EQ(test::run_install_rendered(full_job()).back(), "Finished");
  const auto lines = test::run_install_rendered(full_job());
  ASSERT_GE(lines.size(), 9u);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 9),
            (Lines{"Started", "FileStarted VanillaHelpers.dll", "FileDone VanillaHelpers.dll up to date",
                   "FileStarted d3d11.dll", "FileDone d3d11.dll up to date", "FileStarted realmlist.wtf",
                   "FileDone realmlist.wtf up to date", "FileStarted patch-3.mpq", "FileDone patch-3.mpq up to date"}));
  EXPECT_EQ(lines.back(), "Finished");
  // Although WoW.exe was patched by the first run, the backup still holds the unpatched client, so
  // the second run did not overwrite it.
  EXPECT_TRUE(test::read_bytes(game / "WoW.exe.original") == client);
}

// The cases run in turn over the same game folder. Each run must rewrite dlls.txt from scratch,
// dropping the pre-existing stale names and the previous case's list.
TEST_F(InstallJobTest, DllListHoldsTheChosenDllNamesOnly) {
  struct Case {
    std::initializer_list<std::string_view> files;
    std::string expected;
  };
  const Case cases[] = {
      {{"dxvk.conf", "realmlist.wtf"}, ""},
      {{"VanillaHelpers.dll", "d3d11.dll"}, "VanillaHelpers.dll\nd3d11.dll\n"},
      {{"VanillaHelpers.dll", "no1600x1200.dll", "nampower.dll", "perf_boost.dll", "SuperWoWhook.dll", "UnitXP_SP3.dll",
        "d3d11.dll", "dxvk.conf", "realmlist.wtf"},
       "VanillaHelpers.dll\nno1600x1200.dll\nnampower.dll\nperf_boost.dll\nSuperWoWhook.dll\nUnitXP_SP3.dll\n"
       "d3d11.dll\n"},
  };
  // Extra DLL sources for the third case; each holds its own name as contents.
  for (const char* name : {"no1600x1200.dll", "nampower.dll", "perf_boost.dll", "SuperWoWhook.dll", "UnitXP_SP3.dll"}) {
    test::write_file(dir / "mods" / name, name);
  }
  test::write_file(game / "dlls.txt", "stale.dll\nlines.dll\nfrom.dll\nbefore.dll\n");
  for (const auto& c : cases) {
    // Server patch and tweaks are off, so only transfers and the list write happen.
    const auto lines = test::run_install_rendered(job(c.files, false, tweaks_off()));
    EXPECT_EQ(lines.back(), "Finished");
    EXPECT_EQ(test::read_text(game / "dlls.txt"), c.expected);
  }
  // No patch phase ran in any case, so the executable is unchanged and no backup exists.
  EXPECT_TRUE(test::read_bytes(game / "WoW.exe") == client);
  EXPECT_FALSE(fs::exists(game / "WoW.exe.original"));
}

// The flag is set before the run, yet with no files there is no point where cancellation is
// noticed. The job still writes an empty dlls.txt and ends with Finished, not Cancelled.
TEST_F(InstallJobTest, NoChosenFileWritesAnEmptyDllListEvenWhenCancelled) {
  auto cancel = make_cancel_flag();
  cancel->store(true);
  EXPECT_EQ(test::run_install_rendered(job({}, false, tweaks_off()), cancel), (Lines{"Started", "Finished"}));
  EXPECT_TRUE(fs::is_regular_file(game / "dlls.txt"));
  EXPECT_EQ(test::read_text(game / "dlls.txt"), "");
}

TEST_F(InstallJobTest, TweaksAllSwitchedOffStillRewriteTheFileUnchanged) {
  Tweaks t;
  // Every tweak is suppressed and the camera distance is cleared, but enabled stays at its
  // default. The phase still runs, logging "patching" with no applied lines, rewriting WoW.exe
  // with the same bytes and taking a backup.
  t.no_fov = t.no_farclip = t.no_frilldistance = t.no_sound_in_background = t.no_quickloot = true;
  t.no_nameplatedistance = t.no_soundchannels = t.no_largeaddressaware = t.no_cameraskipfix = true;
  t.maxcameradistance.reset();
  EXPECT_EQ(test::run_install_rendered(job({}, false, t)),
            (Lines{"Started", "Log vanilla tweaks: patching WoW.exe...", "Finished"}));
  EXPECT_TRUE(test::read_bytes(game / "WoW.exe") == client);
  EXPECT_TRUE(test::read_bytes(game / "WoW.exe.original") == client);
}

TEST_F(InstallJobTest, ExecutableIsReplacedWholeKeepingItsModeAndLeavesNoTemporaryFiles) {
  // An unusual mode 0751 must survive the replacement of the executable.
  fs::permissions(game / "WoW.exe", fs::perms(0751));
  EXPECT_EQ(test::run_install_rendered(job({}, true, tweaks_off())).back(), "Finished");
  EXPECT_EQ(fs::status(game / "WoW.exe").permissions(), fs::perms(0751));
  EXPECT_TRUE(test::read_bytes(game / "WoW.exe.original") == client);
  std::vector<std::string> entries;
  // The sorted listing must be exactly these four entries, so a leftover temporary file or partial
  // file beside WoW.exe fails the test.
  for (const auto& entry : fs::directory_iterator(game)) entries.push_back(entry.path().filename().string());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (Lines{"Data", "WoW.exe", "WoW.exe.original", "dlls.txt"}));
}

TEST_F(InstallJobTest, AnExecutableThatIsALinkStaysOneWhileItsTargetIsPatchedAndRestored) {
  // The real executable is moved out of the game folder and WoW.exe becomes a symlink to it. The
  // expected bytes come from the server patch alone, because tweaks are off.
  const auto real = dir / "clients" / "WoW-1.12.1.exe";
  fs::create_directories(real.parent_path());
  fs::rename(game / "WoW.exe", real);
  fs::create_symlink(real, game / "WoW.exe");
  auto patched = client;
  ASSERT_TRUE(apply_server_patch(patched, "1172"));

  EXPECT_EQ(test::run_install_rendered(job({}, true, tweaks_off())).back(), "Finished");
  // The link itself is kept and its target receives the patched bytes. The backup is a regular
  // file holding the original client.
  EXPECT_TRUE(fs::is_symlink(game / "WoW.exe"));
  EXPECT_TRUE(test::read_bytes(real) == patched);
  EXPECT_FALSE(fs::is_symlink(game / "WoW.exe.original"));
  EXPECT_TRUE(test::read_bytes(game / "WoW.exe.original") == client);

  // The restore writes the original bytes back through the link and leaves the link pointing at
  // the same path. The clients folder still has exactly one entry, so no temporary file was left
  // beside the target.
  EXPECT_EQ(test::run_restore_rendered(game, source).back(), "Finished");
  EXPECT_TRUE(fs::is_symlink(game / "WoW.exe"));
  EXPECT_EQ(fs::read_symlink(game / "WoW.exe"), real);
  EXPECT_TRUE(test::read_bytes(real) == client);
  EXPECT_EQ(std::distance(fs::directory_iterator(real.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(InstallJobTest, UnknownVersionFailsAfterTheBackupAndWritesNothing) {
  // There is no server patch for 1173. The backup is taken before the patch is looked up, so
  // WoW.exe.original exists; WoW.exe is unchanged, and the tweaks never run after the failure.
  auto j = job({}, true, Tweaks{});
  j.version = "1173";
  EXPECT_EQ(test::run_install_rendered(std::move(j)),
            (Lines{"Started", "Log server patch: patching WoW.exe...",
                   "Failed [WoW.exe] no server patch defined for version 1173"}));
  EXPECT_TRUE(test::read_bytes(game / "WoW.exe") == client);
  EXPECT_TRUE(test::read_bytes(game / "WoW.exe.original") == client);
}

TEST_F(InstallJobTest, ExecutableTooShortFailsWithThePatchersText) {
  // A 0x200-byte all-zero stub is too short for the tweak patcher. The expected text is taken from
  // the patcher itself, so the test checks that the job passes the error through unchanged and
  // leaves the file as it was.
  const std::vector<std::uint8_t> stub(0x200, 0);
  test::write_file(game / "WoW.exe", stub);
  auto copy = stub;
  auto expected = apply_vanilla_tweaks(copy, Tweaks{});
  ASSERT_FALSE(expected);
  EXPECT_EQ(test::run_install_rendered(job({}, false, Tweaks{})),
            (Lines{"Started", "Log vanilla tweaks: patching WoW.exe...", "Failed [WoW.exe] " + expected.error()}));
  EXPECT_TRUE(test::read_bytes(game / "WoW.exe") == stub);
}

TEST_F(InstallJobTest, LowerCaseExecutableIsNotFoundByEitherPhase) {
  // The job opens the exact name WoW.exe, so after the rename both the server-patch phase and the
  // tweak phase fail with the ENOENT text, and neither leaves a backup.
  fs::rename(game / "WoW.exe", game / "wow.exe");
  const Lines server = {"Started", "Log server patch: patching WoW.exe...",
                        "Failed [WoW.exe] " + errno_text(ENOENT)};
  const Lines tweaks = {"Started", "Log vanilla tweaks: patching WoW.exe...",
                        "Failed [WoW.exe] " + errno_text(ENOENT)};
  EXPECT_EQ(test::run_install_rendered(job({}, true, Tweaks{})), server);
  EXPECT_EQ(test::run_install_rendered(job({}, false, Tweaks{})), tweaks);
  EXPECT_FALSE(fs::exists(game / "WoW.exe.original"));
}

TEST_F(InstallJobTest, UnwritableDllListEndsTheJobBeforeThePatches) {
  // Writing a file inside dlls.txt makes dlls.txt a directory, so writing the list fails with
  // EISDIR. That failure follows the transfers and ends the job before any backup or patch.
  test::write_file(game / "dlls.txt" / "in-the-way", "x");
  EXPECT_EQ(test::run_install_rendered(job({"dxvk.conf"}, true, Tweaks{})),
            (Lines{"Started", "FileStarted dxvk.conf", "FileProgress dxvk.conf 0/0", "Overall 0/0",
                   "FileDone dxvk.conf written", "Failed [dlls.txt] " + errno_text(EISDIR)}));
  EXPECT_TRUE(test::read_bytes(game / "WoW.exe") == client);
  EXPECT_FALSE(fs::exists(game / "WoW.exe.original"));
}

TEST_F(InstallJobTest, MissingSourceFileMakesTheTotalUnknownAndFailsItsTransfer) {
  // nampower.dll does not exist in mods, so its size is unknown and the Overall total becomes 0
  // rather than the sum of the known sizes. Its transfer then fails, and the job writes neither
  // later files nor dlls.txt.
  EXPECT_EQ(test::run_install_rendered(job({"VanillaHelpers.dll", "nampower.dll", "d3d11.dll"}, true, Tweaks{})),
            (Lines{"Started", "FileStarted VanillaHelpers.dll", "FileProgress VanillaHelpers.dll 5/5", "Overall 5/0",
                   "FileDone VanillaHelpers.dll written", "FileStarted nampower.dll",
                   "Failed [nampower.dll] source file missing: nampower.dll"}));
  EXPECT_FALSE(fs::exists(game / "d3d11.dll"));
  EXPECT_FALSE(fs::exists(game / "dlls.txt"));
}

TEST_F(InstallJobTest, TransferWithoutTotalShowsTheUnknownSize) {
  // With dxvk.conf's size hidden, its FileProgress shows "?" and the Overall total is 0. Overall
  // done stays at 5 because the file is empty.
  source->unknown_sizes = {"dxvk.conf"};
  EXPECT_EQ(test::run_install_rendered(job({"VanillaHelpers.dll", "dxvk.conf"}, false, tweaks_off())),
            (Lines{"Started", "FileStarted VanillaHelpers.dll", "FileProgress VanillaHelpers.dll 5/5", "Overall 5/0",
                   "FileDone VanillaHelpers.dll written", "FileStarted dxvk.conf", "FileProgress dxvk.conf 0/?",
                   "Overall 5/0", "FileDone dxvk.conf written", "Finished"}));
}

TEST_F(InstallJobTest, CancelBeforeTheFirstFileTouchesNothing) {
  // The flag is checked before the first file, so only Started and Cancelled appear and nothing in
  // the folder changes.
  auto cancel = make_cancel_flag();
  cancel->store(true);
  EXPECT_EQ(test::run_install_rendered(full_job(), cancel), (Lines{"Started", "Cancelled"}));
  EXPECT_FALSE(fs::exists(game / "VanillaHelpers.dll"));
  EXPECT_FALSE(fs::exists(game / "dlls.txt"));
  EXPECT_FALSE(fs::exists(game / "WoW.exe.original"));
}

TEST_F(InstallJobTest, CancelNoticedDuringATransferEndsTheJob) {
  // cancel_at 1 trips on d3d11's first report at 1 MiB. That report is still rendered, then the
  // job stops and removes the partial .part file.
  source->cancel_in = "d3d11.dll";
  source->cancel_at = 1;
  const std::uint64_t total = 5 + kD3d11Size + kRealmlist.size() + kPatch3Size;
  EXPECT_EQ(test::run_install_rendered(full_job()),
            (Lines{"Started", "FileStarted VanillaHelpers.dll", "FileProgress VanillaHelpers.dll 5/5",
                   "Overall 5/" + n(total), "FileDone VanillaHelpers.dll written", "FileStarted d3d11.dll",
                   "FileProgress d3d11.dll " + n(MiB) + "/" + n(kD3d11Size), "Overall " + n(5 + MiB) + "/" + n(total),
                   "Cancelled"}));
  EXPECT_FALSE(fs::exists(game / "d3d11.dll"));
  EXPECT_FALSE(fs::exists(game / "d3d11.dll.part"));
  EXPECT_FALSE(fs::exists(game / "dlls.txt"));
  EXPECT_TRUE(test::read_bytes(game / "WoW.exe") == client);
}

TEST_F(InstallJobTest, CancelBetweenFilesStopsBeforeTheNextOne) {
  // Set by the first file's last report, which comes once it is in place.
  source->cancel_in = "VanillaHelpers.dll";
  // The 5-byte report is VanillaHelpers.dll's last one and arrives once the file is in place. The
  // file stays installed and the check before d3d11.dll stops the job.
  source->cancel_at = 5;
  const std::uint64_t total = 5 + kD3d11Size + kRealmlist.size() + kPatch3Size;
  EXPECT_EQ(test::run_install_rendered(full_job()),
            (Lines{"Started", "FileStarted VanillaHelpers.dll", "FileProgress VanillaHelpers.dll 5/5",
                   "Overall 5/" + n(total), "FileDone VanillaHelpers.dll written", "Cancelled"}));
  EXPECT_EQ(test::read_text(game / "VanillaHelpers.dll"), "VH-v1");
  EXPECT_FALSE(fs::exists(game / "d3d11.dll"));
  EXPECT_FALSE(fs::exists(game / "d3d11.dll.part"));
  EXPECT_FALSE(fs::exists(game / "dlls.txt"));
  EXPECT_FALSE(fs::exists(game / "WoW.exe.original"));
}

TEST_F(InstallJobTest, FromAWebServerTheHeadSizesMakeTheJobTotalAndTheGetSizesTheFileTotals) {
  // Every HEAD claims 3 bytes; the GETs send the files with their own lengths.
  test::HttpServer server(dir / "mods");
  auto remote = source_from_mode(SourceMode::Remote, "", server.url("head-length/3"));
  ASSERT_TRUE(remote) << remote.error();
  auto j = job({"VanillaHelpers.dll", "realmlist.wtf"}, false, tweaks_off());
  j.source = *remote;
  const std::string realmlist_size = n(kRealmlist.size());
  EXPECT_EQ(test::run_install_rendered(std::move(j)),
            (Lines{"Started", "FileStarted VanillaHelpers.dll", "FileProgress VanillaHelpers.dll 5/5", "Overall 5/6",
                   "FileDone VanillaHelpers.dll written", "FileStarted realmlist.wtf",
                   "FileProgress realmlist.wtf " + realmlist_size + "/" + realmlist_size,
                   "Overall " + n(5 + kRealmlist.size()) + "/6", "FileDone realmlist.wtf written", "Finished"}));

  // The restore's total comes from the HEADs of its two originals as well.
  test::write_file(dir / "mods" / "original" / "realmlist.wtf", kRealmlist);
  // "original sound" is 14 bytes. Removing the installed realmlist makes the restore transfer it
  // first, so Data/sound.MPQ's Overall done is the realmlist size plus 14 over the HEAD total of
  // 6.
  test::write_file(dir / "mods" / "original" / "Data" / "sound.MPQ", "original sound");
  fs::remove(game / "realmlist.wtf");
  const auto restored = test::run_restore_rendered(game, *remote);
  const Lines sound = {"FileStarted Data/sound.MPQ", "FileProgress Data/sound.MPQ 14/14",
                       "Overall " + n(kRealmlist.size() + 14) + "/6", "FileDone Data/sound.MPQ written"};
  // std::search looks for the four sound lines as one contiguous run anywhere in the restore's
  // output.
  EXPECT_NE(std::search(restored.begin(), restored.end(), sound.begin(), sound.end()), restored.end())
      << testing::PrintToString(restored);
  EXPECT_EQ(restored.back(), "Finished");
}

TEST_F(InstallJobTest, CancelAfterTheLastFileIsInPlaceStillFinishesTheJob) {
  // The only report of the 300,000-byte archive comes after its rename.
  source->cancel_in = "1172/Data/patch-3.mpq";
  const auto lines = test::run_install_rendered(full_job());
  EXPECT_EQ(lines.back(), "Finished");
  expect_installed_files();
  Lines patch_log;
  EXPECT_TRUE(test::read_bytes(game / "WoW.exe") == patched_client(patch_log));
}

TEST_F(InstallJobTest, GoneReceiverDoesNotStopTheJob) {
  // The receiver is destroyed before the job runs, so every send has no reader. The job must still
  // install every file, patch WoW.exe and keep the backup.
  auto [sender, receiver] = make_channel<WorkerMsg>();
  { auto gone = std::move(receiver); }
  run_install(full_job(), sender, make_cancel_flag());
  expect_installed_files();
  Lines patch_log;
  EXPECT_TRUE(test::read_bytes(game / "WoW.exe") == patched_client(patch_log));
  EXPECT_TRUE(test::read_bytes(game / "WoW.exe.original") == client);
}

}  // namespace
}  // namespace gf
