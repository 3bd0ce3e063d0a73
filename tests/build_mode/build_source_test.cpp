// The build-mode source in-process: construction, routing, every refusal of a block,
// progress, cancellation and the files it leaves, over the fixture's client, server
// folder and free-files trees (on the local HTTP server when a manifest URL is set).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "build_mode/build_names.h"
#include "build_mode/build_source.h"
#include "build_mode/fixture_layout.h"
#include "build_mode/fixture_plan.h"
#include "build_mode/published_layout_suite.h"
#include "source/free_files_zip_fixture.h"
#include "source/transfer.h"
#include "support/progress_recorder.h"
#include "support/recipe_fixture.h"
#include "support/storm_archive.h"
#include "support/temp_dir.h"

namespace gf {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::ProgressReport;

TEST(BuildNames, SortNamesAndFormStems) {
  for (const char* name : {"a.mpq", "1172/Data/patch-3.MPQ", "x.Mpq", ".mpq"}) EXPECT_TRUE(is_mpq(name)) << name;
  for (const char* name : {"mpq", "a.mpq.txt", "a.mp", ""}) EXPECT_FALSE(is_mpq(name)) << name;
  for (const char* name : {"d3d11.dll", "dxvk.CONF", "x.Dll", "1172/realmlist.wtf"})
    EXPECT_TRUE(is_free_passthrough(name)) << name;
  for (const char* name : {"app.config", "dll", "a.wtf.bak", "sound.MPQ"}) EXPECT_FALSE(is_free_passthrough(name)) << name;

  EXPECT_EQ(strip_version_folder("1172/realmlist.wtf"), "realmlist.wtf");
  EXPECT_EQ(strip_version_folder("1172/Data/patch-3.mpq"), "Data/patch-3.mpq");
  for (const char* kept : {"11720/x.dll", "1171/x.dll", "1172", "x/1172/y.dll", "01172/y"})
    EXPECT_EQ(strip_version_folder(kept), kept);

  EXPECT_EQ(archive_stem("patch-3.mpq"), "patch-3");
  EXPECT_EQ(archive_stem("sound.MPQ"), "sound");
  EXPECT_EQ(archive_stem("PATCH-3.Mpq"), "PATCH-3.Mpq");
  EXPECT_EQ(archive_stem("a.mpq.MPQ.mpq"), "a.mpq");
  EXPECT_EQ(archive_stem("a.MPQ.mpq"), "a");
  EXPECT_EQ(archive_file_name("out/dir/"), "output.mpq");
  EXPECT_EQ(archive_file_name("out/.."), "output.mpq");
  EXPECT_EQ(archive_file_name("out/sound.MPQ"), "sound.MPQ");
}

class BuildSourceTest : public test::PublishedLayoutSuite {
 protected:
  void SetUp() override {
    // Fetches and reads use their own temporary folder, which must be empty afterwards.
    const char* old = std::getenv("TMPDIR");
    old_tmpdir_ = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("TMPDIR", tmp_.path().c_str(), 1);
    web_.clear_requests();
  }
  void TearDown() override {
    if (old_tmpdir_)
      ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

  std::shared_ptr<BuildSource> make(const std::string& manifest_url = "") const {
    auto made = build_source(SourceMode::Local, shared_->server.path().string(), "", manifest_url, home_ / "cache",
                             shared_->client.path().string());
    EXPECT_TRUE(made) << made.error();
    return std::dynamic_pointer_cast<BuildSource>(*made);
  }

  std::string publish() const { return shared_->manifest_url; }

  static const test::PlannedArchive& planned(const std::string& stem) {
    for (const auto& a : test::fixture_archives()) {
      if (a.stem == stem) return a;
    }
    throw std::runtime_error("no planned archive " + stem);
  }
  static std::uint64_t recipe_total(const std::string& stem) {
    std::uint64_t total = 0;
    for (const auto& f : planned(stem).files) total += f.from == test::BlockFrom::Listfile ? 0 : f.size;
    return total;
  }

  test::TempDir tmp_;
  test::TempDir home_;
  test::TempDir out_;
  const test::HttpServer& web_ = shared_->web;
  std::optional<std::string> old_tmpdir_;
  CancelFlag cancel_ = make_cancel_flag();
};

TEST_F(BuildSourceTest, ConstructionStepsGiveTheirOwnTexts) {
  const auto client = shared_->client.path().string();
  const auto refused = [&](SourceMode mode, std::string manifest, std::string client_path) {
    auto made = build_source(mode, "srv", "", manifest, home_ / "cache", client_path);
    return made ? std::string("(made)") : made.error();
  };
  EXPECT_EQ(refused(SourceMode::Build, "", client), "Build mode needs client paths");
  EXPECT_EQ(refused(SourceMode::Local, "manifest.json", client), "base URL must not be empty");
  EXPECT_EQ(refused(SourceMode::Local, "http://h/m.json", "/no/such/client"),
            "3.3.5a client folder not found: /no/such/client");
  EXPECT_EQ(refused(SourceMode::Local, " \t ", client), "(made)");
  // White space in the Unicode sense: a no-break and an ideographic space are blank too.
  EXPECT_EQ(refused(SourceMode::Local, "\xC2\xA0\xE3\x80\x80", client), "(made)");

  auto made = build_source(SourceMode::Local, "srv", "", "", home_ / "cache", client);
  ASSERT_TRUE(made);
  EXPECT_EQ((*made)->describe(), "build (clients + srv)");
  auto web = build_source(SourceMode::Local, "srv", "", "http://h/a/b//manifest.json", home_ / "cache", client);
  ASSERT_TRUE(web);
  const auto& source = dynamic_cast<const BuildSource&>(**web);
  EXPECT_EQ(source.free_web().describe(), "http://h/a/b");
  EXPECT_EQ(source.free_files().describe(), "http://h/a/b//manifest.json");
}

// Without a manifest URL everything goes to the server folder, the version folder still
// stripped from pass-through names; content archives are neither sized nor looked for.
TEST_F(BuildSourceTest, RoutesEveryOperationWithoutAManifestUrl) {
  const auto source = make();
  const fs::path server = shared_->server.path();
  EXPECT_EQ(source->locate("1172/realmlist.wtf"), (server / "realmlist.wtf").string());
  EXPECT_EQ(source->locate("1172/Data/patch-3.mpq"), (server / "1172/Data/patch-3.mpq").string());
  EXPECT_EQ(source->size("1172/realmlist.wtf"), test::passthrough_text("local", "realmlist.wtf").size());
  EXPECT_EQ(source->size("1172/Data/patch-3.mpq"), std::nullopt);
  EXPECT_TRUE(source->exists("1172/Data/anything.MPQ"));
  EXPECT_TRUE(source->exists("d3d11.dll"));
  EXPECT_FALSE(source->exists("1172/missing.wtf"));
  EXPECT_TRUE(source->exists("patch-5/Character/Human/Skin.blp"));
  EXPECT_EQ(source->list("sound"), (std::vector<std::string>{"sound/Sound/Music/Theme.mp3", "sound/Sound/Noise.wav",
                                                              "sound/World/Shared/checksums.dat"}));
  EXPECT_TRUE(source->ensure("anything", cancel_, {}));

  const fs::path dest = out_ / "realmlist.wtf";
  auto fetched = source->fetch("1172/realmlist.wtf", dest, cancel_, {});
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_FALSE(*fetched);
  EXPECT_EQ(test::read_text(dest), test::passthrough_text("local", "realmlist.wtf"));
  EXPECT_TRUE(*source->fetch("1172/realmlist.wtf", dest, cancel_, {}));  // same length: up to date
  EXPECT_EQ(web_.requests(), std::vector<std::string>{});
}

TEST_F(BuildSourceTest, PassThroughFilesComeFromTheManifestFolder) {
  const auto source = make(publish());
  EXPECT_EQ(source->locate("1172/realmlist.wtf"), web_.url("free/realmlist.wtf"));
  EXPECT_EQ(source->size("dxvk.conf"), test::passthrough_text("web", "dxvk.conf").size());
  EXPECT_TRUE(source->exists("1172/nampower.dll"));
  const fs::path dest = out_ / "d3d11.dll";
  ASSERT_TRUE(source->fetch("d3d11.dll", dest, cancel_, {}));
  EXPECT_EQ(test::read_text(dest), test::passthrough_text("web", "d3d11.dll"));
  // Other names still come from the server folder; nothing else was asked of the web.
  EXPECT_TRUE(source->exists("patch-5/Character/Human/Skin.blp"));
  EXPECT_EQ(web_.requests(), (std::vector<std::string>{"HEAD /free/dxvk.conf", "HEAD /free/nampower.dll",
                                                        "HEAD /free/d3d11.dll", "GET /free/d3d11.dll"}));
}

// Every block of every fixture archive, from every kind of source, is the planned file.
TEST_F(BuildSourceTest, ResolvesEveryFormOfSource) {
  const auto source = make();
  for (const auto& archive : test::fixture_archives()) {
    for (const auto& file : archive.files) {
      if (file.from == test::BlockFrom::Listfile) continue;
      RecipeRow row{0, file.flags, file.size, 0, CompressionStyle::Z6, file.source_column(), file.name, std::nullopt};
      auto bytes = resolve_block(row, *source, archive.stem);
      ASSERT_TRUE(bytes) << file.name << ": " << bytes.error();
      EXPECT_EQ(*bytes, test::planned_bytes(file)) << file.name;
    }
  }
}

TEST_F(BuildSourceTest, RefusesBlocksItCannotResolve) {
  const auto source = make();
  struct Case {
    std::string source;
    std::string name;
    std::uint64_t size;
    std::string error_start;
  };
  const std::string server = shared_->server.path().string();
  const std::vector<Case> cases = {
      {"free", "x", 1, "unknown source prefix: free"},
      {"", "x", 1, "unknown source prefix: "},
      {"free\xc3\xa9x", "x", 1, "unknown source prefix: free\xc3\xa9x"},
      {"wotlk:", "x", 1, "invalid wotlk source: wotlk:"},
      {"wotlk:common", "x", 1, "invalid wotlk source: wotlk:common"},
      {"wotlk:common:No\\Such.blp", "x", 1, "wotlk source not found in 3.3.5a client: wotlk:common:No\\Such.blp"},
      {"internal:", "Nowhere\\x.blp", 5,
       "block 7 (Nowhere\\x.blp): não encontrado no cliente 3.3.5a nem embutido (source 3.3.5a: sem mapeamento): "
       "source file missing: patch-5/Nowhere/x.blp: "},
      {"internal:", "Character\\Human\\Skin.blp", 5,
       "tree source patch-5/Character/Human/Skin.blp: tamanho divergente do esperado pela receita (5)"},
      {"internal:x", "x", 1, "tree source nal/x: source file missing: nal/x: "},
      {"free:", "x", 1, "tree source patch-5/: source file missing: patch-5/: "},
      {"free:No\\Such.blp", "x", 1, "tree source patch-5/No/Such.blp: source file missing: patch-5/No/Such.blp: "},
  };
  for (const auto& c : cases) {
    RecipeRow row{7, 0x80000200, c.size, 0, CompressionStyle::Z6, c.source, c.name, std::nullopt};
    auto bytes = resolve_block(row, *source, "patch-5");
    ASSERT_FALSE(bytes) << c.source;
    EXPECT_EQ(bytes.error().substr(0, c.error_start.size()), c.error_start) << c.source;
  }
  // A mapped key that the server folder lacks names the mapping row.
  RecipeRow mapped{3, 0x80000200, 1, 0, CompressionStyle::Z6, "internal:", "Character\\Orc\\Skin.blp", std::nullopt};
  auto refused = resolve_block(mapped, *source, "patch-5");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("tree source patch-5/Character/Orc/Skin.blp: tamanho divergente"))
      << refused.error();
  auto other_stem = resolve_block(mapped, *source, "PATCH-5.Mpq");
  ASSERT_FALSE(other_stem);
  EXPECT_TRUE(other_stem.error().starts_with(
      "block 3 (Character\\Orc\\Skin.blp): não encontrado no cliente 3.3.5a nem embutido (source 3.3.5a: sem mapeamento)"))
      << other_stem.error();
}

TEST_F(BuildSourceTest, AMappedKeyMissingEverywhereNamesItsMappingRow) {
  // Without the server folder's copy, the mapped file of the wrong size leaves nothing.
  test::TempDir bare;
  auto made = build_source(SourceMode::Local, bare.path().string(), "", "", home_ / "cache",
                           shared_->client.path().string());
  ASSERT_TRUE(made);
  const auto& source = dynamic_cast<const BuildSource&>(**made);
  RecipeRow row{1, 0x80000200, 8000, 0, CompressionStyle::Z6, "internal:", "Character\\Orc\\Skin.blp", std::nullopt};
  auto refused = resolve_block(row, source, "patch-5");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("block 1 (Character\\Orc\\Skin.blp): não encontrado no cliente 3.3.5a nem "
                                          "embutido (source 3.3.5a: common-2/Character\\Orc\\OrcSkin.blp): "
                                          "source file missing: patch-5/Character/Orc/Skin.blp: "))
      << refused.error();
}

// The row's unpacked size bounds every read from the client: a copy that declares more is
// passed over unread, as one the archive does not hold, for "wotlk:" rows and for the mapped
// file of an "internal:" row alike; a later archive's copy of the right size is read.
TEST_F(BuildSourceTest, ClientCopiesLongerThanTheRowArePassedOver) {
  test::TempDir client;
  const Bytes mapped_right(8000, 'S'), listed_right(100, 's');
  test::write_storm_archive(client / "Data/common-2.MPQ", {{"Character\\Orc\\OrcSkin.blp", Bytes(8001, 'L')},
                                                           {"Long\\File.blp", Bytes(101, 'l')}});
  test::write_storm_archive(client / "Data/zz.MPQ",
                            {{"Character\\Orc\\OrcSkin.blp", mapped_right}, {"Long\\File.blp", listed_right}});
  auto made = build_source(SourceMode::Local, shared_->server.path().string(), "", "", home_ / "cache",
                           client.path().string());
  ASSERT_TRUE(made) << made.error();
  const auto& source = dynamic_cast<const BuildSource&>(**made);
  const auto row = [](std::string column, std::string name, std::uint64_t size) {
    return RecipeRow{4, 0x80000200, size, 0, CompressionStyle::Z6, std::move(column), std::move(name), std::nullopt};
  };
  EXPECT_EQ(resolve_block(row("wotlk:common-2:Long\\File.blp", "Long\\File.blp", 100), source, "patch-5"), listed_right);
  EXPECT_EQ(resolve_block(row("internal:", "Character\\Orc\\Skin.blp", 8000), source, "patch-5"), mapped_right);
  auto refused = resolve_block(row("wotlk:common-2:Long\\File.blp", "Long\\File.blp", 99), source, "patch-5");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "wotlk source not found in 3.3.5a client: wotlk:common-2:Long\\File.blp");
}

// One bar through the download and the build: it never goes down, the download's size
// counts first, and the last report has done equal to total.
TEST_F(BuildSourceTest, ProgressRunsThroughDownloadAndBuild) {
  const auto source = make(publish());
  test::ProgressRecorder progress;
  const fs::path dest = out_ / "Data" / "patch-7.mpq";
  auto fetched = source->fetch("1172/Data/patch-7.mpq", dest, cancel_, progress.fn());
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_FALSE(*fetched);
  const auto& r = progress.reports;
  ASSERT_EQ(r.size(), 5u);  // the download's last report, one per block, the end
  const std::uint64_t zip = r.front().done;
  const std::uint64_t total = zip + recipe_total("patch-7") + 61;  // the listfile's 61 bytes
  EXPECT_GT(zip, 0u);
  EXPECT_EQ(r, (std::vector<ProgressReport>{{zip, true, total},
                                            {zip + 10000, true, total},
                                            {zip + 12500, true, total},
                                            {total, true, total},
                                            {total, true, total}}));
  EXPECT_EQ(test::storm_read_file(dest, "Interface\\AddOns\\Blizzard.toc"), test::planned_bytes(planned("patch-7").files[1]));

  // The free-files archive is complete now: the next build reports from 0, and a content
  // archive is never already up to date.
  test::ProgressRecorder again;
  fetched = source->fetch("1172/Data/patch-7.mpq", dest, cancel_, again.fn());
  ASSERT_TRUE(fetched);
  EXPECT_FALSE(*fetched);
  const std::uint64_t built = recipe_total("patch-7") + 61;
  EXPECT_EQ(again.reports.front(), (ProgressReport{10000, true, built}));
  EXPECT_EQ(again.reports.back(), (ProgressReport{built, true, built}));
  EXPECT_EQ(test::tree_of(out_.path()), (std::vector<std::string>{"Data/", "Data/patch-7.mpq"}));
}

TEST_F(BuildSourceTest, ASetCancelFlagStopsEveryFetchBeforeAnything) {
  const auto source = make(publish());
  cancel_->store(true);
  test::ProgressRecorder progress;
  for (const char* name : {"1172/Data/patch-3.mpq", "1172/realmlist.wtf", "other.txt"}) {
    auto fetched = source->fetch(name, out_ / "Data" / "x.mpq", cancel_, progress.fn());
    ASSERT_FALSE(fetched) << name;
    EXPECT_EQ(fetched.error(), "cancelled");
  }
  EXPECT_TRUE(progress.reports.empty());
  EXPECT_EQ(web_.requests(), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_empty(out_.path()));
  EXPECT_FALSE(fs::exists(home_ / "cache"));
}

// Refused archives leave neither the destination nor a partial file.
TEST_F(BuildSourceTest, FailedArchivesLeaveNothingBehind) {
  const auto source = make();
  const auto fails = [&](const fs::path& dest) {
    auto fetched = source->fetch("1172/Data/x.mpq", dest, cancel_, {});
    return fetched ? std::string("(built)") : fetched.error();
  };
  EXPECT_EQ(fails(out_ / "Data" / "readme.mpq"), "no recipe for readme.mpq");
  // The recipe of patch-3.mpq, but the stem keeps its letters: no tree holds PATCH-3.Mpq/.
  EXPECT_TRUE(fails(out_ / "Data" / "PATCH-3.Mpq")
                  .starts_with("build PATCH-3.Mpq: tree source PATCH-3.Mpq/Interface/Icons/Sword.blp: "));
  EXPECT_EQ(test::tree_of(out_.path()), std::vector<std::string>{});

  // A destination that is a folder: the rename fails, and the partial file goes too.
  fs::create_directories(out_ / "Data" / "patch-7.mpq" / "inside");
  const std::string text = fails(out_ / "Data" / "patch-7.mpq");
  EXPECT_NE(text, "(built)");
  EXPECT_EQ(test::tree_of(out_.path()),
            (std::vector<std::string>{"Data/", "Data/patch-7.mpq/", "Data/patch-7.mpq/inside/"}));
}

// A link planted at the partial file's name, leading out of the game folder: neither a
// build nor a failed one writes through it, and what is installed is a file of its own.
TEST_F(BuildSourceTest, APlantedPartialLinkIsNeverWrittenThrough) {
  const auto source = make();
  test::TempDir outside;
  const std::string victim_text = "a file outside the game folder";
  test::write_file(outside / "victim.txt", victim_text);
  struct Case {
    const char* file_name;
    bool builds;
  };
  // PATCH-3.Mpq keeps its letters as its stem, which no tree holds: its build fails.
  for (const Case c : {Case{"patch-6.mpq", true}, Case{"PATCH-3.Mpq", false}}) {
    SCOPED_TRACE(c.file_name);
    const fs::path dest = out_ / "Data" / c.file_name;
    fs::create_directories(dest.parent_path());
    fs::create_symlink(outside / "victim.txt", partial_path(dest));
    auto fetched = source->fetch("1172/Data/x.mpq", dest, cancel_, {});
    EXPECT_EQ(fetched.has_value(), c.builds) << (fetched ? "(built)" : fetched.error());
    EXPECT_EQ(test::read_text(outside / "victim.txt"), victim_text);
    EXPECT_EQ(fs::is_regular_file(fs::symlink_status(dest)), c.builds);
    EXPECT_FALSE(fs::exists(fs::symlink_status(partial_path(dest))));
  }
  const Bytes built = test::read_bytes(out_ / "Data" / "patch-6.mpq");
  EXPECT_EQ(Bytes(built.begin(), built.begin() + std::min<std::size_t>(4, built.size())), (Bytes{'M', 'P', 'Q', 0x1A}));
}

// The archive streams to disk as it is built: after each stored block the partial file
// already holds it, where an archive held whole in memory would appear only at the end.
TEST_F(BuildSourceTest, ArchivesStreamIntoThePartialFileAsTheyAreBuilt) {
  const auto source = make();
  const fs::path dest = out_ / "Data" / "patch-4.mpq";
  const fs::path part = out_ / "Data" / "patch-4.mpq.part";
  std::vector<std::uintmax_t> part_sizes;  // at each report during which the partial file exists
  const ProgressFn progress = [&](std::uint64_t, bool, std::uint64_t) {
    std::error_code ec;
    if (const auto size = fs::file_size(part, ec); !ec) part_sizes.push_back(size);
  };
  auto fetched = source->fetch("1172/Data/patch-4.mpq", dest, cancel_, progress);
  ASSERT_TRUE(fetched) << fetched.error();
  // One report per stored block with data, each finding more bytes than the one before.
  ASSERT_GE(part_sizes.size(), 5u);
  EXPECT_GT(part_sizes.front(), 0u);
  EXPECT_TRUE(std::ranges::is_sorted(part_sizes));
  EXPECT_LT(part_sizes.front(), part_sizes.back());
  EXPECT_LT(part_sizes.back(), fs::file_size(dest));  // the tables and the header come last
  EXPECT_EQ(test::tree_of(out_.path()), (std::vector<std::string>{"Data/", "Data/patch-4.mpq"}));
}

// A read fetches into a private folder below TMPDIR, removed afterwards.
TEST_F(BuildSourceTest, ReadsThroughAPrivateFolderItRemoves) {
  const auto source = make();
  auto text = source->read("1172/realmlist.wtf");
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(std::string(text->begin(), text->end()), test::passthrough_text("local", "realmlist.wtf"));
  auto archive = source->read("1172/Data/patch-7.mpq");
  ASSERT_TRUE(archive) << archive.error();
  EXPECT_EQ(Bytes(archive->begin(), archive->begin() + 4), (Bytes{'M', 'P', 'Q', 0x1A}));
  auto missing = source->read("nothing/here.txt");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "source file missing: nothing/here.txt");
  EXPECT_TRUE(fs::is_empty(tmp_.path()));
}

// Another user of the shared temporary folder plants links at every name a read could take
// there if its name were predictable: the file names an earlier scheme used (the process id
// and the name) with their partial files, and fixed names for a private folder. A read
// touches none of them and writes nothing through them.
TEST_F(BuildSourceTest, ReadsUseNoNameOthersCanPlantInTheSharedFolder) {
  const auto source = make();
  const fs::path attacker = home_ / "attacker";  // outside TMPDIR, which is the shared folder here
  test::write_file(attacker / "victim.txt", "the attacker's target");
  fs::create_directories(attacker / "folder");
  const std::string pid = std::to_string(::getpid());
  std::map<std::string, fs::path> planted;  // name in TMPDIR, where its link leads
  for (const char* name : {"1172_realmlist.wtf", "1172_Data_patch-7.mpq"}) {
    const std::string old_name = "glimmerfen_fetch_" + pid + "_" + name;
    planted[old_name] = attacker / "victim.txt";
    planted[old_name + ".part"] = attacker / "victim.txt";
  }
  for (const std::string& folder : {std::string("glimmerfen_fetch"), "glimmerfen_fetch_" + pid,
                                    std::string("glimmerfen_fetch_XXXXXX")})
    planted[folder] = attacker / "folder";
  for (const auto& [name, target] : planted) fs::create_symlink(target, tmp_ / name);

  auto text = source->read("1172/realmlist.wtf");
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(std::string(text->begin(), text->end()), test::passthrough_text("local", "realmlist.wtf"));
  auto archive = source->read("1172/Data/patch-7.mpq");
  ASSERT_TRUE(archive) << archive.error();
  EXPECT_EQ(Bytes(archive->begin(), archive->begin() + 4), (Bytes{'M', 'P', 'Q', 0x1A}));

  EXPECT_EQ(test::read_text(attacker / "victim.txt"), "the attacker's target");
  EXPECT_TRUE(fs::is_empty(attacker / "folder"));
  // The shared folder holds the planted links, each still leading where it did, and nothing else.
  std::map<std::string, fs::path> found;
  for (const auto& entry : fs::directory_iterator(tmp_.path())) {
    found[entry.path().filename().string()] =
        entry.is_symlink() ? fs::read_symlink(entry.path()) : fs::path("(no longer a link)");
  }
  EXPECT_EQ(found, planted);
}

}  // namespace
}  // namespace gf
