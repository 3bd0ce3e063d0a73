// The data folder is checked when the build is configured: each malformed table stops the
// configuration with a message that names the file and what is wrong; the build then checks
// that the gzip member inflates whole before it compiles anything. The table cases run the
// configure checks in CMake's script mode and the build's member check on their own; one
// test configures and builds a project for real, with and without unity builds.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <span>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace gf {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> gzip_of(std::string_view text) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::vector<std::uint8_t> out(deflateBound(&z, text.size()) + 32);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

enum class Damage { None, Crc, Data, Short, Long, Trailing };

// A gzip member of `size` digits, damaged as named; each damage keeps the size that its
// trailer states, so that only inflating it shows the fault.
std::vector<std::uint8_t> blob_of(std::size_t size, Damage damage) {
  std::size_t length = size;
  if (damage == Damage::Short) --length;
  if (damage == Damage::Long) ++length;
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('0' + i % 10);
  std::vector<std::uint8_t> member = gzip_of(text);
  switch (damage) {
    case Damage::None:
      break;
    case Damage::Crc:
      member[member.size() - 8] ^= 0x01;
      break;
    case Damage::Data:
      member[12] ^= 0x10;  // inside the deflate data, after the 10-byte header
      break;
    case Damage::Short:
    case Damage::Long:
      member[member.size() - 4] = static_cast<std::uint8_t>(size);
      break;
    case Damage::Trailing:
      member.insert(member.end(), member.end() - 4, member.end());
      break;
  }
  return member;
}

struct Case {
  const char* label;
  const char* index;         // nullptr: no index file
  const char* mapping;       // nullptr: no mapping file
  std::size_t blob;          // internal_blob.gz holding this many bytes; 0: no blob
  const char* message;       // nullptr: the configure checks and the member check pass
  const char* embeds = "";   // on success, a text of the generated source
  Damage damage = Damage::None;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

class EmbedCheck : public ::testing::TestWithParam<Case> {};

TEST_P(EmbedCheck, ConfigurationChecksTheTables) {
  const Case& c = GetParam();
  test::TempDir dir;
  const fs::path data = dir / "data";
  fs::create_directories(data / "internal");
  if (c.index) test::write_file(data / "internal/internal_blob_index.tsv", c.index);
  if (c.mapping) test::write_file(data / "internal/internal_mapping.tsv", c.mapping);
  const fs::path blob = data / "internal/internal_blob.gz";
  if (c.blob) test::write_file(blob, blob_of(c.blob, c.damage));
  // The checks in script mode: the same functions as a configured build, without a compiler.
  const fs::path source = dir / "embedded_data.cpp";
  test::ChildResult run = test::run_child(
      GF_CMAKE_COMMAND, {"-DGF_DATA_DIR=" + data.string(), "-DGF_OUTPUT=" + source.string(), "-P",
                         (test::source_dir() / "tests/build_mode/embed_check/check_tables.cmake").string()});
  // What the build runs on the member before it compiles the source.
  if (run.exit_code == 0 && c.blob) run = test::run_child(GF_GZIP_MEMBER_CHECK, {blob.string()});
  if (!c.message) {
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const std::string text = test::read_text(source);
    EXPECT_NE(text.find(c.embeds), std::string::npos) << text;
    return;
  }
  EXPECT_NE(run.exit_code, 0);
  // CMake wraps long messages; compare with the line breaks and indentation taken out.
  std::string err;
  for (std::size_t i = 0; i < run.err.size(); ++i) {
    if (run.err[i] != '\n') {
      err += run.err[i];
      continue;
    }
    while (i + 1 < run.err.size() && run.err[i + 1] == ' ') ++i;
    err += ' ';
  }
  EXPECT_NE(err.find(c.message), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, EmbedCheck,
    ::testing::Values(
        Case{"valid", "a/x\t0\t4\nb/y\t4\t6\n", "c/z\tcommon\tX\\Y\n", 10, nullptr,
             "{\"a/x\", 0u, 4u},\n    {\"b/y\", 4u, 6u},\n"},
        // A leading zero is decimal, as the check reads it, not an octal literal in C++.
        Case{"leading zeros", "a/x\t00\t0300\nb/y\t0300\t010\n", nullptr, 310, nullptr,
             "{\"a/x\", 0u, 300u},\n    {\"b/y\", 300u, 10u},\n"},
        Case{"leading zero 08", "a/x\t0\t08\nb/y\t08\t2\n", nullptr, 10, nullptr, "{\"b/y\", 8u, 2u}"},
        Case{"too large", "a/x\t0\t4294967296\n", nullptr, 10,
             "internal_blob_index.tsv:1: column 2 does not fit in 32 bits: 4294967296"},
        Case{"far too large", "a/x\t0\t10\nb/y\t099999999999999999999\t0\n", nullptr, 10,
             "internal_blob_index.tsv:2: column 1 does not fit in 32 bits: 099999999999999999999"},
        Case{"nothing", nullptr, nullptr, 0, nullptr},
        Case{"unsorted", "b/y\t0\t4\na/x\t4\t6\n", nullptr, 10, "key a/x sorts before the key of the line above (b/y)"},
        Case{"duplicate", nullptr, "c/z\tcommon\tX\nc/z\tcommon\tY\n", 0, "internal_mapping.tsv:2: duplicate key c/z"},
        Case{"gap", "a/x\t0\t4\nb/y\t5\t5\n", nullptr, 10, "internal_blob_index.tsv:2: offset 5 does not follow"},
        Case{"short", "a/x\t0\t4\nb/y\t4\t5\n", nullptr, 10, "the entries end at 9, but"},
        Case{"both tables", "a/x\t0\t10\n", "a/x\tcommon\tX\n", 10, "key a/x is also in"},
        Case{"columns", "a/x\t0\n", nullptr, 10, "internal_blob_index.tsv:1: expected 3 tab-separated columns, found 2"},
        Case{"number", "a/x\t0\tten\n", nullptr, 10, "column 2 is not a decimal number: ten"},
        Case{"no blob", "a/x\t0\t10\n", nullptr, 0, "lists 1 files, but"},
        Case{"no line feed", nullptr, "c/z\tcommon\tX", 0, "the last line has no line feed"},
        // A member that the program's first look-up could not inflate does not build.
        Case{"bad crc", "a/x\t0\t10\n", nullptr, 10,
             "internal/internal_blob.gz: damaged gzip member: incorrect data check", "", Damage::Crc},
        // zlib's text for the damaged deflate data depends on where the flipped bit lands.
        Case{"bad data", "a/x\t0\t300\n", nullptr, 300, "internal/internal_blob.gz: damaged gzip member: ", "",
             Damage::Data},
        Case{"shorter than stated", "a/x\t0\t10\n", nullptr, 10,
             "internal/internal_blob.gz: damaged gzip member: incorrect length check", "", Damage::Short},
        Case{"longer than stated", "a/x\t0\t10\n", nullptr, 10,
             "internal/internal_blob.gz: damaged gzip member: it inflates to more than the 10 bytes it states", "",
             Damage::Long},
        Case{"trailing bytes", "a/x\t0\t10\n", nullptr, 10,
             "internal/internal_blob.gz: damaged gzip member: 4 bytes follow the member", "", Damage::Trailing}),
    [](const ::testing::TestParamInfo<Case>& info) {
      std::string name = info.param.label;
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

}  // namespace
}  // namespace gf

namespace gf {
namespace {

// Whether `file` holds `bytes` anywhere: a library holds each embedded file whole, as
// .incbin assembled it in.
bool holds(const fs::path& file, std::span<const std::uint8_t> bytes) {
  const std::vector<std::uint8_t> text = test::read_bytes(file);
  return std::search(text.begin(), text.end(), bytes.begin(), bytes.end()) != text.end();
}

bool holds(const fs::path& file, std::string_view text) {
  return holds(file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// A data file edited after a build is embedded again by the next build, a unity build (as
// every build of the project, where a source compiled inside unity_N.cxx loses its own
// dependencies) or one compiled source by source: the tables are regenerated, and the
// library carries the new recipe text and gzip member. A gzip member damaged after a build
// stops every later build.
class EmbedRebuild : public ::testing::TestWithParam<bool> {};

TEST_P(EmbedRebuild, EditingADataFileRebuildsWhatEmbedsIt) {
  test::TempDir dir;
  const fs::path data = dir / "data";
  const fs::path build = dir / "build";
  test::write_file(data / "recipes/sound.tsv", "# the first recipe text\n");
  test::write_file(data / "internal/internal_mapping.tsv", "a/x\tcommon\tX\n");
  test::write_file(data / "internal/internal_blob_index.tsv", "e/x\t0\t10\n");
  test::write_file(data / "internal/internal_blob.gz", blob_of(10, Damage::None));
  const auto cmake = [&](std::vector<std::string> args) {
    const auto run = test::run_child(GF_CMAKE_COMMAND, args);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  };
  cmake({"-S", (test::source_dir() / "tests/build_mode/embed_check").string(), "-B", build.string(),
         std::string("-DCMAKE_UNITY_BUILD=") + (GetParam() ? "ON" : "OFF"),
         "-DGF_REPO_DIR=" + test::source_dir().string(), "-DGF_DATA_DIR=" + data.string()});
  cmake({"--build", build.string()});
  const fs::path library = build / "libembed_check.a";
  ASSERT_TRUE(holds(library, "# the first recipe text\n"));

  // The recipe text is assembled into the object, not written into the generated source.
  test::write_file(data / "recipes/sound.tsv", "# the other recipe text\n");
  cmake({"--build", build.string()});
  EXPECT_TRUE(holds(library, "# the other recipe text\n"));
  // Of the same size as the first, so the index and the generated source stay the same.
  const std::vector<std::uint8_t> other_member = gzip_of("9876543210");
  test::write_file(data / "internal/internal_blob.gz", other_member);
  cmake({"--build", build.string()});
  EXPECT_TRUE(holds(library, other_member));
  test::write_file(data / "internal/internal_mapping.tsv", "a/x\tcommon\tX\nb/y\tlichking\tY\n");
  cmake({"--build", build.string()});
  EXPECT_NE(test::read_text(build / "embed_check_embedded_data.cpp").find("{\"b/y\", \"lichking\", \"Y\"}"),
            std::string::npos);

  test::write_file(data / "internal/internal_blob.gz", blob_of(10, Damage::Crc));
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto run = test::run_child(GF_CMAKE_COMMAND, {"--build", build.string()});
    EXPECT_NE(run.exit_code, 0) << "build " << attempt;
    EXPECT_NE((run.out + run.err).find("internal/internal_blob.gz: damaged gzip member: incorrect data check"),
              std::string::npos)
        << run.out << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, EmbedRebuild, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Unity" : "SourceBySource";
                         });

}  // namespace
}  // namespace gf
