// The whole command in-process, on real recipe files and archives in a
// temporary folder. The originals come from our own writer; the command must
// rebuild them byte for byte from every kind of source.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "cli/commands.h"
#include "cli/output.h"
#include "common/bytes.h"
#include "mpq/mpq_pack_file.h"
#include "mpq/mpq_writer.h"
#include "support/fifo_reader.h"
#include "support/recipe_fixture.h"
#include "support/storm_archive.h"
#include "support/temp_dir.h"

namespace gf {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Captured {
  int code = -1;
  std::string out, err;
};

Captured run(const std::vector<std::string>& args) {
  Captured c;
  const CliOutput output{[&](std::string_view t) { c.out += t; }, [&](std::string_view t) { c.err += t; }};
  c.code = run_build_mpq(args, output);
  return c;
}

using test::mixed_bytes;
using test::random_bytes;

struct ArchiveFile {
  std::string name;  // in the archive, '\'-separated
  Bytes data;
  std::uint32_t flags;
  const char* style;
  std::string source;  // the recipe's source column
};

CompressionStyle style_of(const char* text) { return *parse_compression_style(text); }

// A recipe for the files whose packed sizes are those of our writer, for the
// given meta (sector shift `bshift`, 44-byte header when `fmt` is not 0).
std::string recipe_text(const std::vector<ArchiveFile>& files, unsigned fmt, unsigned bshift) {
  const MpqCryptTable table;
  std::string text = "# block_index\tflags\tunpacked_size\tpacked_size\tcompression\tsource\tname\n";
  text += "# meta\tfmt=" + std::to_string(fmt) + "\tbshift=" + std::to_string(bshift) + "\thtc=64\tlocale=0x0\n";
  std::uint32_t position = fmt != 0 ? 44 : 32;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& f = files[i];
    const auto stored = mpq_pack_file(table, f.name, f.data, f.flags, 512u << bshift, position, style_of(f.style));
    char flags[16];
    std::snprintf(flags, sizeof flags, "%08x", f.flags);
    text += std::to_string(i) + "\t" + flags + "\t" + std::to_string(f.data.size()) + "\t" +
            std::to_string(stored.size()) + "\t" + f.style + "\t" + f.source + "\t" + f.name + "\n";
    position += static_cast<std::uint32_t>(stored.size());
  }
  return text;
}

// The archive our writer makes from that recipe, fed with the files themselves.
Bytes build_archive(const std::string& recipe_text, const std::vector<ArchiveFile>& files) {
  auto recipe = parse_recipe(recipe_text);
  if (!recipe) throw std::runtime_error(recipe.error());
  std::size_t next = 0;
  auto built = mpq_build(
      MpqCryptTable{}, recipe->meta, recipe->rows, [&](const RecipeRow&) { return Result<Bytes>(files[next++].data); },
      [](std::uint64_t, std::uint64_t) {});
  if (!built) throw std::runtime_error(built.error());
  return *built;
}

// One file of every stored form the writer makes: sectored with each style,
// encrypted with key adjust, with sector checksums, plain, plain encrypted, empty.
std::vector<ArchiveFile> sample_files() {
  return {
      {"Interface\\Icons\\Icon.blp", mixed_bytes(3, 3000), 0x80000200, "z6", "internal:"},
      {"Sound\\Noise.wav", random_bytes(1, 2000), 0x80000200, "zlib1", "internal:"},
      {"Sound\\Music.wav", mixed_bytes(7, 1800), 0x80000200, "miniz9", "internal:"},
      {"(listfile)", mixed_bytes(11, 1500), 0x80030200, "z6", "internal:"},
      {"World\\checksums.txt", mixed_bytes(13, 1300), 0x84000200, "z6", "internal:"},
      {"World\\plain.bin", random_bytes(2, 700), 0x80000000, "raw", "internal:"},
      {"World\\secret.bin", random_bytes(4, 1100), 0x80010000, "raw", "internal:"},
      {"World\\empty.txt", {}, 0x80000200, "none", "internal:"},
      {"World\\raw-sectors.txt", mixed_bytes(5, 1200), 0x80000200, "none", "internal:"},
  };
}

class BuildMpqCommand : public ::testing::Test {
 protected:
  // Writes the recipe and the original built from it; gives the original's bytes.
  Bytes write_pair(const std::string& recipe_name, const std::vector<ArchiveFile>& files, unsigned fmt = 0,
                   unsigned bshift = 0) {
    const std::string text = recipe_text(files, fmt, bshift);
    test::write_file(dir / recipe_name, text);
    Bytes original = build_archive(text, files);
    test::write_file(dir / "original.mpq", original);
    return original;
  }

  std::string p(std::string_view rel) const { return (dir / rel).string(); }

  test::TempDir dir;
};

TEST_F(BuildMpqCommand, InternalRowsRebuildTheOriginal) {
  const auto files = sample_files();
  const Bytes original = write_pair("patch-5.txt", files, 1, 0);
  const std::string out = p("made/here/rebuilt.mpq");

  const Captured c = run({"--recipe", p("patch-5.txt"), "--original", p("original.mpq"), "--out", out});
  EXPECT_EQ(c.code, 0) << c.err;
  EXPECT_EQ(c.err, "");
  const std::string summary = "Glimmerfen launcher \xe2\x80\x94 build-mpq\n  recipe:   " + p("patch-5.txt") +
                              "\n  original: " + p("original.mpq") +
                              "\n  meta:     fmt=1 bshift=0 htc=64 locale=0x00000000\n  blocks:   9\n\n";
  EXPECT_EQ(c.out.substr(0, summary.size()), summary);
  std::uint64_t total = 0;
  for (const auto& f : files) total += f.data.size();
  ASSERT_EQ(total, 12600u);
  const std::string ending = "\r    packing: 100% (12.3 KB/12.3 KB)   \n  built:    " + out + " (" +
                             std::to_string(original.size()) + " bytes, byte-identical to original: true)\n";
  ASSERT_GE(c.out.size(), ending.size());
  EXPECT_EQ(c.out.substr(c.out.size() - ending.size()), ending);
  // One progress line per block, the first after the 3000 bytes of the first file.
  std::size_t lines = 0;
  for (auto at = c.out.find("\r    packing: "); at != std::string::npos; at = c.out.find("\r    packing: ", at + 1)) ++lines;
  EXPECT_EQ(lines, files.size());
  EXPECT_NE(c.out.find("\r    packing: 24% (2.9 KB/12.3 KB)   \r"), std::string::npos) << c.out;

  EXPECT_EQ(test::read_bytes(out), original);
}

TEST_F(BuildMpqCommand, DefaultOutputLandsInTheWorkingFolder) {
  const Bytes original = write_pair("recipes/Sound.recipe", sample_files());
  const fs::path before = fs::current_path();
  fs::create_directory(dir / "work");
  fs::current_path(dir / "work");
  const Captured c = run({"--original", p("original.mpq"), "--recipe", p("recipes/Sound.recipe")});
  fs::current_path(before);
  EXPECT_EQ(c.code, 0) << c.err;
  EXPECT_NE(c.out.find("\n  built:    sound.MPQ ("), std::string::npos) << c.out;
  EXPECT_EQ(test::read_bytes(dir / "work/sound.MPQ"), original);
  EXPECT_FALSE(fs::exists(dir / "recipes/sound.MPQ"));
}

TEST_F(BuildMpqCommand, FreeFilesAndClientSources) {
  auto files = sample_files();
  // free: without a tree reads the recipe's stem; letter case differs on disk.
  files[0].source = "free:INTERFACE\\icons\\icon.BLP";
  test::write_file(dir / "free/patch-4/Interface/Icons/Icon.blp", files[0].data);
  files[1].source = "free:shared:Sound\\Noise.wav";
  test::write_file(dir / "free/shared/Sound/Noise.wav", files[1].data);
  // wotlk: from the indexed client first, from the extracted tree otherwise.
  files[2].source = "wotlk:common:Sound\\Music.wav";
  test::write_storm_archive(dir / "client/Data/common.MPQ", {{"Sound\\Music.wav", files[2].data}});
  // An archive before common.MPQ in every order holds other bytes under the same path: the
  // archive the source names wins.
  Bytes other = files[2].data;
  std::ranges::reverse(other);
  ASSERT_NE(other, files[2].data);
  test::write_storm_archive(dir / "client/Data/Common-0.MPQ", {{"Sound\\Music.wav", other}});
  files[4].source = "wotlk:expansion:world\\CHECKSUMS.txt";
  test::write_file(dir / "wotlk/expansion/World/checksums.txt", files[4].data);
  const Bytes original = write_pair("patch-4.txt", files);

  const Captured c = run({"--recipe", p("patch-4.txt"), "--original", p("original.mpq"), "--out", p("out.mpq"),
                          "--free-dir", p("free"), "--wotlk-dir", p("wotlk"), "--client-335", p("client")});
  EXPECT_EQ(c.code, 0) << c.err;
  EXPECT_NE(c.out.find("\n  recipe:   " + p("patch-4.txt") + "\n  client-335: " + p("client") + "\n  original: "),
            std::string::npos)
      << c.out;
  EXPECT_EQ(test::read_bytes(dir / "out.mpq"), original);

  // Without the index the client's file must come from the tree, which lacks it.
  const Captured no_index = run({"--recipe", p("patch-4.txt"), "--original", p("original.mpq"), "--out",
                                 p("out2.mpq"), "--free-dir", p("free"), "--wotlk-dir", p("wotlk")});
  EXPECT_EQ(no_index.code, 1);
  EXPECT_EQ(no_index.err, "\nbuild failed: wotlk source not found: wotlk:common:Sound\\Music.wav\n");
  EXPECT_FALSE(fs::exists(dir / "out2.mpq")) << "nothing is written after a failed build";
}

// The index is asked for no more than the row's size: the copy of the archive the source
// names declares a byte more and is passed over unread, and a later archive's copy is taken.
TEST_F(BuildMpqCommand, AClientCopyLongerThanItsRowIsPassedOver) {
  auto files = sample_files();
  files[2].source = "wotlk:common:Sound\\Music.wav";
  Bytes longer = files[2].data;
  longer.push_back(0);
  test::write_storm_archive(dir / "client/Data/common.MPQ", {{"Sound\\Music.wav", longer}});
  test::write_storm_archive(dir / "client/Data/zz.MPQ", {{"Sound\\Music.wav", files[2].data}});
  const Bytes original = write_pair("patch-4.txt", files);

  const Captured c = run({"--recipe", p("patch-4.txt"), "--original", p("original.mpq"), "--out", p("out.mpq"),
                          "--client-335", p("client")});
  EXPECT_EQ(c.code, 0) << c.err;
  EXPECT_EQ(test::read_bytes(dir / "out.mpq"), original);
}

TEST_F(BuildMpqCommand, DifferingRebuildIsWrittenAndReported) {
  auto files = sample_files();
  files[5].source = "free:plain.bin";
  const Bytes original = write_pair("x.txt", files);
  // Same length, other bytes: the plain block still has its planned size.
  Bytes changed = files[5].data;
  changed[10] ^= 0xFF;
  test::write_file(dir / "free/x/plain.bin", changed);

  const Captured c =
      run({"--recipe", p("x.txt"), "--original", p("original.mpq"), "--out", p("x.mpq"), "--free-dir", p("free")});
  EXPECT_EQ(c.code, 1);
  EXPECT_EQ(c.err, "WARNING: rebuilt MPQ is NOT byte-identical to the original.\n");
  EXPECT_NE(c.out.find("\n  built:    " + p("x.mpq") + " (" + std::to_string(original.size()) +
                       " bytes, byte-identical to original: false)\n"),
            std::string::npos)
      << c.out;
  const Bytes rebuilt = test::read_bytes(dir / "x.mpq");
  ASSERT_EQ(rebuilt.size(), original.size());
  EXPECT_NE(rebuilt, original);
}

// An output that is the original itself, under whatever name, is refused before anything is
// read or written: the rebuild (here one that differs) would take the original's place. A
// copy of the original is another file and is written as always.
TEST_F(BuildMpqCommand, AnOutputThatIsTheOriginalIsRefused) {
  auto files = sample_files();
  files[5].source = "free:plain.bin";
  fs::create_directory(dir / "work");
  test::write_file(dir / "work/patch-3.tsv", recipe_text(files, 0, 0));
  const Bytes original = build_archive(recipe_text(files, 0, 0), files);
  test::write_file(dir / "work/patch-3.mpq", original);
  Bytes changed = files[5].data;
  changed[10] ^= 0xFF;
  test::write_file(dir / "free/patch-3/plain.bin", changed);
  fs::create_symlink("patch-3.mpq", dir / "work/link.mpq");
  fs::create_hard_link(dir / "work/patch-3.mpq", dir / "work/hard.mpq");
  fs::copy_file(dir / "work/patch-3.mpq", dir / "work/copy.mpq");
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) names.push_back(entry.path().string());
    std::ranges::sort(names);
    return names;
  };
  const auto before = listing();

  const fs::path cwd = fs::current_path();
  fs::current_path(dir / "work");
  const struct {
    std::vector<std::string> out;  // the "--out" option, or none for the default name
    std::string named;             // the output as the error names it
  } refused[] = {
      {{}, "patch-3.mpq"},
      {{"--out", "link.mpq"}, "link.mpq"},
      {{"--out", "hard.mpq"}, "hard.mpq"},
      {{"--out", p("work/patch-3.mpq")}, p("work/patch-3.mpq")},
  };
  std::vector<Captured> runs;
  for (const auto& tc : refused) {
    std::vector<std::string> args{"--recipe", "patch-3.tsv", "--original", "patch-3.mpq", "--free-dir", p("free")};
    args.insert(args.end(), tc.out.begin(), tc.out.end());
    runs.push_back(run(args));
  }
  const Captured copy = run({"--recipe", "patch-3.tsv", "--original", "patch-3.mpq", "--free-dir", p("free"), "--out",
                             "copy.mpq"});
  fs::current_path(cwd);

  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(refused[i].named);
    EXPECT_EQ(runs[i].code, 2);
    EXPECT_EQ(runs[i].err,
              "output " + refused[i].named + " is the original MPQ patch-3.mpq itself; name another with --out\n");
    EXPECT_EQ(runs[i].out, "");
  }
  EXPECT_TRUE(test::read_bytes(dir / "work/patch-3.mpq") == original) << "the original was written over";
  EXPECT_TRUE(fs::is_symlink(dir / "work/link.mpq"));
  EXPECT_EQ(fs::hard_link_count(dir / "work/patch-3.mpq"), 2u);
  EXPECT_EQ(listing(), before) << "nothing is made beside the original";

  EXPECT_EQ(copy.code, 1) << copy.err;
  EXPECT_EQ(copy.err, "WARNING: rebuilt MPQ is NOT byte-identical to the original.\n");
  EXPECT_EQ(test::read_bytes(dir / "work/copy.mpq").size(), original.size());
  EXPECT_FALSE(test::read_bytes(dir / "work/copy.mpq") == original);
}

TEST_F(BuildMpqCommand, ArgumentErrors) {
  const std::string usage(kUsageText);
  const struct {
    std::vector<std::string> args;
    int code;
    std::string out, err;
  } cases[] = {
      {{}, 2, "", "--recipe is required\n\n" + usage + "\n"},
      {{"--original", "o"}, 2, "", "--recipe is required\n\n" + usage + "\n"},
      {{"--recipe", "r", "--out", "x"}, 2, "", "--original is required\n\n" + usage + "\n"},
      {{"--original", "o", "--recipe"}, 2, "", "--recipe requires a value\n"},
      {{"--recipe", "r", "--original", "o", "help"}, 2, "", "unknown argument: help\n\n" + usage + "\n"},
      // A trailing "--out" just ends the reading; then the recipe is missing.
      {{"--recipe", "r", "--original", "o", "--out"}, 1, "", "could not parse recipe: could not read r: No such file or directory\n"},
      {{"--help", "--bogus"}, 0, usage + "\n", ""},
      {{"-h"}, 0, usage + "\n", ""},
  };
  for (const auto& tc : cases) {
    const Captured c = run(tc.args);
    EXPECT_EQ(c.code, tc.code) << c.err;
    EXPECT_EQ(c.out, tc.out);
    EXPECT_EQ(c.err, tc.err);
  }
}

TEST_F(BuildMpqCommand, InputErrors) {
  write_pair("good.txt", sample_files());
  test::write_file(dir / "bad-utf8.txt", std::string_view("# \xff\n"));
  test::write_file(dir / "bad.txt", "0\t80000200\t1\n");
  test::write_file(dir / "short.mpq", std::string(31, 'M'));
  Bytes v1(40, 0);
  v1[0] = 'M', v1[1] = 'P', v1[2] = 'Q', v1[3] = 0x1A, v1[0x0C] = 1;
  test::write_file(dir / "v1.mpq", v1);
  // One block-table entry more than the file holds.
  Bytes blocks = test::read_bytes(dir / "original.mpq");
  store_le32(blocks.data() + 0x1C, load_le32(blocks, 0x1C) + 1);
  test::write_file(dir / "blocks.mpq", blocks);

  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--recipe", p("none.txt"), "--original", p("original.mpq")},
       "could not parse recipe: could not read " + p("none.txt") + ": No such file or directory\n"},
      {{"--recipe", p("bad-utf8.txt"), "--original", p("original.mpq")},
       "could not parse recipe: could not read " + p("bad-utf8.txt") + ": stream did not contain valid UTF-8\n"},
      {{"--recipe", p("bad.txt"), "--original", p("original.mpq")},
       "could not parse recipe: line 1: expected 7 tab-separated columns\n"},
      {{"--recipe", p("good.txt"), "--original", p("original.mpq"), "--client-335", p("no-client")},
       "could not index 3.3.5a client: 3.3.5a client folder not found: " + p("no-client") + "\n"},
      {{"--recipe", p("good.txt"), "--original", p("none.mpq")}, "could not read original MPQ: No such file or directory\n"},
      {{"--recipe", p("good.txt"), "--original", p("short.mpq")}, "could not parse original MPQ: not an MPQ file\n"},
      {{"--recipe", p("good.txt"), "--original", p("v1.mpq")}, "could not parse original MPQ: short MPQ header v1\n"},
      {{"--recipe", p("good.txt"), "--original", p("blocks.mpq")},
       "could not parse original MPQ: hash/block table out of bounds\n"},
  };
  for (const auto& tc : cases) {
    const Captured c = run(tc.args);
    EXPECT_EQ(c.code, 1);
    EXPECT_EQ(c.err, tc.err);
    EXPECT_EQ(c.out, "") << "no summary before the inputs are read";
  }
}

// Blocks are taken through the block table alone: an original whose hash table lies beyond
// its end is still rebuilt and compared.
TEST_F(BuildMpqCommand, TheOriginalsHashTableIsNotRead) {
  Bytes original = write_pair("good.txt", sample_files());
  store_le32(original.data() + 0x10, static_cast<std::uint32_t>(original.size() + 16));
  test::write_file(dir / "original.mpq", original);

  const Captured c = run({"--recipe", p("good.txt"), "--original", p("original.mpq"), "--out", p("o.mpq")});
  EXPECT_EQ(c.code, 1);
  EXPECT_EQ(c.err, "WARNING: rebuilt MPQ is NOT byte-identical to the original.\n");
  EXPECT_NE(c.out.find("  blocks:   9\n\n"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("byte-identical to original: false)\n"), std::string::npos) << c.out;
  // Only the header's hash-table position differs.
  Bytes rebuilt = test::read_bytes(dir / "o.mpq");
  ASSERT_EQ(rebuilt.size(), original.size());
  EXPECT_NE(rebuilt, original);
  store_le32(original.data() + 0x10, load_le32(rebuilt, 0x10));
  EXPECT_EQ(rebuilt, original);
}

TEST_F(BuildMpqCommand, BuildAndOutputFailures) {
  auto files = sample_files();
  write_pair("good.txt", files);
  const std::string original = p("original.mpq");

  // The first row asks for a block one past the original's table.
  std::string text = test::read_text(dir / "good.txt");
  const auto first_row = text.find("\n0\t") + 1;
  test::write_file(dir / "index.txt", text.substr(0, first_row) + "9" + text.substr(first_row + 1));
  Captured c = run({"--recipe", p("index.txt"), "--original", original, "--out", p("o1.mpq")});
  EXPECT_EQ(c.code, 1);
  EXPECT_EQ(c.err, "\nbuild failed: internal block index 9 out of range (btc=9)\n");
  EXPECT_NE(c.out.find("  blocks:   9\n\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "o1.mpq"));

  // A source of another length than the recipe plans: the writer refuses it.
  files[0].source = "free:icon.blp";
  write_pair("free.txt", files);
  test::write_file(dir / "free/free/icon.blp", "short");
  c = run({"--recipe", p("free.txt"), "--original", original, "--out", p("o2.mpq"), "--free-dir", p("free")});
  EXPECT_EQ(c.code, 1);
  EXPECT_EQ(c.err, "\nbuild failed: block 0 (Interface\\Icons\\Icon.blp): source has 5 bytes, recipe expects 3000\n");

  // The output's folder cannot be made (a file is in the way), or the output is a folder.
  write_pair("good.txt", sample_files());
  test::write_file(dir / "in-the-way", "x");
  c = run({"--recipe", p("good.txt"), "--original", original, "--out", p("in-the-way/o.mpq")});
  EXPECT_EQ(c.code, 1);
  EXPECT_EQ(c.err, "could not create output directory: Not a directory\n");
  EXPECT_NE(c.out.find("byte-identical to original: true)\n"), std::string::npos) << "the comparison comes first";

  fs::create_directory(dir / "a-folder");
  test::write_file(dir / "a-folder/keep", "x");
  c = run({"--recipe", p("good.txt"), "--original", original, "--out", p("a-folder")});
  EXPECT_EQ(c.code, 1);
  EXPECT_EQ(c.err, "could not write output: Is a directory\n");
  EXPECT_TRUE(fs::exists(dir / "a-folder/keep"));

  // The output refuses the bytes once the archive is on its way (a full disk): the build and
  // the comparison are whole, and the write is what failed.
  fs::path full_device = "/dev/full";
  if (::geteuid() == 0) {
    full_device = dir / "full";
    ASSERT_EQ(::mknod(full_device.c_str(), S_IFCHR | 0666, ::makedev(1, 7)), 0);
  }
  c = run({"--recipe", p("good.txt"), "--original", original, "--out", full_device.string()});
  EXPECT_EQ(c.code, 1);
  EXPECT_EQ(c.err, "could not write output: No space left on device\n");
  EXPECT_NE(c.out.find("\n  built:    " + full_device.string() + " ("), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("byte-identical to original: true)\n"), std::string::npos) << c.out;
  EXPECT_TRUE(fs::is_character_file(full_device));
}

TEST_F(BuildMpqCommand, TheOutputFollowsALinkAndWritesIntoAFifoOrADevice) {
  const Bytes original = write_pair("good.txt", sample_files());
  auto build_to = [&](const fs::path& out) {
    return run({"--recipe", p("good.txt"), "--original", p("original.mpq"), "--out", out.string()});
  };

  // A link: the file it leads to gets the archive, the link stays.
  fs::create_directory(dir / "store");
  test::write_file(dir / "store/patch-3.mpq", "an older build");
  fs::create_symlink("store/patch-3.mpq", dir / "link.mpq");
  Captured c = build_to(dir / "link.mpq");
  EXPECT_EQ(c.code, 0) << c.err;
  EXPECT_TRUE(fs::is_symlink(dir / "link.mpq"));
  EXPECT_EQ(test::read_bytes(dir / "store/patch-3.mpq"), original);

  // A FIFO: a reader on the other end gets the archive, the FIFO stays.
  test::FifoReader reader(dir / "pipe.mpq");
  c = build_to(dir / "pipe.mpq");
  const std::string piped = reader.finish();
  EXPECT_EQ(c.code, 0) << c.err;
  EXPECT_TRUE(fs::is_fifo(dir / "pipe.mpq"));
  EXPECT_TRUE(piped == std::string(original.begin(), original.end())) << piped.size() << " bytes";

  // A null device stays one (as root one of our own, so that a fault cannot
  // replace the system's; other users cannot replace /dev/null at all).
  fs::path null_device = "/dev/null";
  if (::geteuid() == 0) {
    null_device = dir / "null";
    ASSERT_EQ(::mknod(null_device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
  }
  c = build_to(null_device);
  EXPECT_EQ(c.code, 0) << c.err;
  EXPECT_TRUE(fs::is_character_file(null_device));
}

}  // namespace
}  // namespace gf
