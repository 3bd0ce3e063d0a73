/*
 * Tests the recipe text parser. parse_recipe turns tab-separated text into meta values plus rows,
 * or into a "line N: ..." error. parse_compression_style and parse_block_source each read a single
 * column, and recipe_meta_summary and recipe_field_error format text. The helpers parse_one_row
 * and parse_meta wrap parse_recipe so that table-driven cases can compare one row or the meta
 * values, and a bad case fails without stopping the table. The last test checks that every cut or
 * randomly mutated recipe either parses or names a line that exists in the text.
 */
#include "mpq/recipe.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace gf {
namespace {

// The recipes below are built with append, not +: GCC 12 with the tests' precompiled header
// reports a copy out of bounds inside std::string's operator+ that does not happen.
constexpr const char* kHeaderComment = "# block_index\tflags\tunpacked_size\tpacked_size\tcompression\tsource\tname\n";

// Appends "\n" so the text is one complete line. On a parse error, or on any row count other than
// one, it records a non-fatal failure and returns a default RecipeRow, so the caller's comparison
// also fails while the table loop goes on.
RecipeRow parse_one_row(const std::string& line) {
  auto recipe = parse_recipe(line + "\n");
  // The ternary calls error() only when the result holds no recipe.
  EXPECT_TRUE(recipe.has_value()) << line << ": " << (recipe ? "" : recipe.error());
  if (!recipe || recipe->rows.size() != 1) {
    ADD_FAILURE() << "expected one row from " << line;
    return {};
  }
  return recipe->rows.front();
}

// Returns default meta on failure, so the caller's equality check shows the mismatch instead of
// the test aborting.
RecipeMeta parse_meta(const std::string& text) {
  auto recipe = parse_recipe(text);
  EXPECT_TRUE(recipe.has_value()) << text << ": " << (recipe ? "" : recipe.error());
  return recipe ? recipe->meta : RecipeMeta{};
}

// An empty text is valid: no rows, and every meta field keeps its default, with bshift 3, htc 2048
// and freeplatform 0xFFFF.
TEST(RecipeParse, EmptyTextGivesDefaultsAndNoRows) {
  const auto recipe = parse_recipe("");
  ASSERT_TRUE(recipe.has_value());
  EXPECT_TRUE(recipe->rows.empty());
  EXPECT_EQ(recipe->meta.fmt, 0);
  EXPECT_EQ(recipe->meta.bshift, 3);
  EXPECT_EQ(recipe->meta.htc, 2048u);
  EXPECT_EQ(recipe->meta.locale, 0u);
  EXPECT_TRUE(recipe->meta.deleted.empty());
  EXPECT_EQ(recipe->meta.freeplatform, 0xFFFF);
}

TEST(RecipeParse, ReadsAWholeRecipe) {
  const std::string text = std::string(kHeaderComment).append(
                           "# meta\tfmt=1\tbshift=7\thtc=8192\tlocale=0x0\tdeleted=17,4000\tfreeplatform=0x00ff\n"
                           "0\t80000200\t1234\t567\tminiz9\tfree:Interface\\a.blp\tInterface\\a.blp\n"
                           "1\t0x80030200\t10\t26\tz6\tinternal:x\t(listfile)\t0xff00\n"
                           "2\t80000000\t0\t0\tnone\t\tempty.txt\n");
  const auto recipe = parse_recipe(text);
  ASSERT_TRUE(recipe.has_value()) << recipe.error();
  // The RecipeMeta aggregate order is fmt, bshift, htc, locale, deleted, freeplatform, which here
  // matches the order of the keys on the meta line.
  const RecipeMeta expected_meta{1, 7, 8192, 0, {17, 4000}, 0x00FF};
  EXPECT_EQ(recipe->meta, expected_meta);
  ASSERT_EQ(recipe->rows.size(), 3u);
  // The RecipeRow order is block index, flags, unpacked size, packed size, style, source, name,
  // platform. Rows without an eighth column get std::nullopt for the platform, and "none" in the
  // last row maps to CompressionStyle::Raw.
  EXPECT_EQ(recipe->rows[0], (RecipeRow{0, 0x80000200, 1234, 567, CompressionStyle::Miniz9, "free:Interface\\a.blp",
                                        "Interface\\a.blp", std::nullopt}));
  EXPECT_EQ(recipe->rows[1],
            (RecipeRow{1, 0x80030200, 10, 26, CompressionStyle::Z6, "internal:x", "(listfile)", 0xFF00}));
  EXPECT_EQ(recipe->rows[2], (RecipeRow{2, 0x80000000, 0, 0, CompressionStyle::Raw, "", "empty.txt", std::nullopt}));
}

// Column texts that parse, with what they parse to.
TEST(RecipeParse, DataRowColumns) {
  struct Case {
    const char* line;
    RecipeRow expected;
  };
  // The cases show that flags are hex with or without "0x", in any letter case, and that a
  // repeated "0x0x" or a '+' after the prefix is accepted. A decimal '+' sign is allowed.
  // 18446744073709551615 is UINT64_MAX, so a full 64-bit value fits. A platform of "FF" reads as
  // hex 0x00FF, a blank platform gives std::nullopt, and columns after the eighth are ignored.
  const Case cases[] = {
      {"7\t80000200\t1\t2\tz6\ts\tn", {7, 0x80000200, 1, 2, CompressionStyle::Z6, "s", "n", std::nullopt}},
      {"+7\t0x80000200\t+1\t+0\tzlib1\ts\tn", {7, 0x80000200, 1, 0, CompressionStyle::Zlib1, "s", "n", std::nullopt}},
      {"0\t0x0x1F\t0\t0\traw\ts\tn", {0, 0x1F, 0, 0, CompressionStyle::Raw, "s", "n", std::nullopt}},
      {"0\t0x+1f\t0\t0\traw\ts\tn", {0, 0x1F, 0, 0, CompressionStyle::Raw, "s", "n", std::nullopt}},
      {"0\tFfFfFfFf\t0\t0\tnone\ts\tn", {0, 0xFFFFFFFF, 0, 0, CompressionStyle::Raw, "s", "n", std::nullopt}},
      {"18446744073709551615\t0\t18446744073709551615\t0\tz6\ts\tn",
       {UINT64_MAX, 0, UINT64_MAX, 0, CompressionStyle::Z6, "s", "n", std::nullopt}},
      // Source and name are taken unchanged, spaces included.
      {"0\t0\t0\t0\tz6\t a b \t Dir\\File ", {0, 0, 0, 0, CompressionStyle::Z6, " a b ", " Dir\\File ", std::nullopt}},
      {"0\t0\t0\t0\tz6\t\t", {0, 0, 0, 0, CompressionStyle::Z6, "", "", std::nullopt}},
      {"0\t0\t0\t0\tz6\ts\tn\t0xff00", {0, 0, 0, 0, CompressionStyle::Z6, "s", "n", 0xFF00}},
      {"0\t0\t0\t0\tz6\ts\tn\tFF", {0, 0, 0, 0, CompressionStyle::Z6, "s", "n", 0x00FF}},
      {"0\t0\t0\t0\tz6\ts\tn\t   ", {0, 0, 0, 0, CompressionStyle::Z6, "s", "n", std::nullopt}},
      {"0\t0\t0\t0\tz6\ts\tn\t\xE3\x80\x80", {0, 0, 0, 0, CompressionStyle::Z6, "s", "n", std::nullopt}},
      {"0\t0\t0\t0\tz6\ts\tn\t", {0, 0, 0, 0, CompressionStyle::Z6, "s", "n", std::nullopt}},
      {"0\t0\t0\t0\tz6\ts\tn\t1\textra\tmore", {0, 0, 0, 0, CompressionStyle::Z6, "s", "n", 1}},
  };
  // The line text is streamed with each failure so the failing case can be identified.
  for (const Case& c : cases) EXPECT_EQ(parse_one_row(c.line), c.expected) << c.line;
}

// Every rejected line, with the exact text of the error.
TEST(RecipeParse, RejectedLinesAndTheirErrors) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Block index is plain decimal: no minus, no "0x", no trailing space, and 18446744073709551616
  // (one past UINT64_MAX) overflows. Flags take only a lowercase "0x", no sign before it, and at
  // most 32 bits, so 100000000 fails. A platform of 10000 needs 17 bits and fails. Style names
  // must match exactly, case and spaces included. For the meta keys, fmt=65536 and deleted=70000
  // exceed 16 bits, and htc=4294967296 exceeds 32 bits.
  const Case cases[] = {
      {"0\t0\t0\t0\tz6\ts", "line 1: expected 7 tab-separated columns"},
      {" # comment", "line 1: expected 7 tab-separated columns"},
      {"-1\t0\t0\t0\tz6\ts\tn", "line 1: invalid block index"},
      {"\t0\t0\t0\tz6\ts\tn", "line 1: invalid block index"},
      {"+\t0\t0\t0\tz6\ts\tn", "line 1: invalid block index"},
      {"1 \t0\t0\t0\tz6\ts\tn", "line 1: invalid block index"},
      {"0x1\t0\t0\t0\tz6\ts\tn", "line 1: invalid block index"},
      {"18446744073709551616\t0\t0\t0\tz6\ts\tn", "line 1: invalid block index"},
      {"0\t 80000200\t0\t0\tz6\ts\tn", "line 1: invalid flags"},
      {"0\t0x\t0\t0\tz6\ts\tn", "line 1: invalid flags"},
      {"0\t0X10\t0\t0\tz6\ts\tn", "line 1: invalid flags"},
      {"0\t+0x10\t0\t0\tz6\ts\tn", "line 1: invalid flags"},
      {"0\t100000000\t0\t0\tz6\ts\tn", "line 1: invalid flags"},
      {"0\tg\t0\t0\tz6\ts\tn", "line 1: invalid flags"},
      {"0\t0\t1.5\t0\tz6\ts\tn", "line 1: invalid unpacked size"},
      {"0\t0\t0\t-0\tz6\ts\tn", "line 1: invalid packed size"},
      {"0\t0\t0\t0\tZ6\ts\tn", "line 1: unknown compression style: Z6"},
      {"0\t0\t0\t0\tz6 \ts\tn", "line 1: unknown compression style: z6 "},
      {"0\t0\t0\t0\t\ts\tn", "line 1: unknown compression style: "},
      {"0\t0\t0\t0\tz6\ts\tn\t 0xff00", "line 1: invalid platform"},
      {"0\t0\t0\t0\tz6\ts\tn\t10000", "line 1: invalid platform"},
      // Columns are checked in the order block index, flags, sizes, style, platform.
      {"x\tx\tx\tx\tx\ts\tn\tx", "line 1: invalid block index"},
      {"0\t0\t0\t0\tbad\ts\tn\tx", "line 1: unknown compression style: bad"},
      {"# meta\tfmt=65536", "line 1: invalid fmt"},
      {"# meta\tbshift=-3", "line 1: invalid bshift"},
      {"# comment\n# meta\thtc=4294967296", "line 2: invalid htc"},
      {"# meta\thtc=", "line 1: invalid htc"},
      {"# meta\tlocale=0X10", "line 1: invalid locale"},
      {"# meta\tlocale=100000000", "line 1: invalid locale"},
      {"# meta\tdeleted=1, 2", "line 1: invalid deleted"},
      {"# meta\tdeleted=70000", "line 1: invalid deleted"},
      {"# meta\tfreeplatform=0x10000", "line 1: invalid freeplatform"},
      // Blank lines count; an error after them names the later line.
      {"\n \t \r\n\xC2\xA0\n0\t0", "line 4: expected 7 tab-separated columns"},
      // A final line without "\n" keeps its "\r", which then belongs to the last column.
      {"0\t0\t0\t0\tz6\ts\tn\tff\r", "line 1: invalid platform"},
      // The first error ends the parse.
      {"bad\n0\t0\t0\t0\tbad\ts\tn", "line 1: expected 7 tab-separated columns"},
      // Bytes that are not UTF-8 are never white space, even those whose values are the code
      // points of NEL and NO-BREAK SPACE, or an overlong form of a space.
      {"\x85", "line 1: expected 7 tab-separated columns"},
      {"0\t0\t0\t0\tz6\ts\tn\t\xA0", "line 1: invalid platform"},
      {"0\t0\t0\t0\tz6\ts\tn\t\xE0\x80\xA0", "line 1: invalid platform"},
      {"# meta\tfmt=1\xA0", "line 1: invalid fmt"},
      {"# meta\thtc=\xC2 4", "line 1: invalid htc"},
  };
  // ASSERT_FALSE stops the test before error() could be read from a successful result.
  for (const Case& c : cases) {
    const auto recipe = parse_recipe(c.text);
    ASSERT_FALSE(recipe.has_value()) << c.text;
    EXPECT_EQ(recipe.error(), c.error) << c.text;
  }
}

// A meta line must start with exactly "# meta", so "# Meta" is a plain comment and fmt stays 0.
// The "\r" before "\n" is removed, so "ff" still parses as platform 0xFF.
TEST(RecipeParse, LineEndsAndSkippedLines) {
  // "\r\n" ends are removed; comment and blank lines are skipped but counted.
  const auto recipe = parse_recipe("# c\r\n\r\n0\t0\t0\t0\tz6\ts\tn\tff\r\n   \n# Meta\tfmt=1\n1\t0\t0\t0\tz6\ts\tlast");
  ASSERT_TRUE(recipe.has_value()) << recipe.error();
  ASSERT_EQ(recipe->rows.size(), 2u);
  EXPECT_EQ(recipe->rows[0].platform, 0xFF);
  EXPECT_EQ(recipe->rows[1].name, "last");
  EXPECT_EQ(recipe->meta.fmt, 0) << "'# Meta' is a comment";
  // The name column of a final line without "\n" keeps its "\r".
  const auto with_cr = parse_recipe("0\t0\t0\t0\tz6\ts\tn\r");
  ASSERT_TRUE(with_cr.has_value());
  EXPECT_EQ(with_cr->rows[0].name, "n\r");
}

TEST(RecipeParse, MetaLineKeysAndValues) {
  struct Case {
    const char* text;
    RecipeMeta expected;
  };
  // Meta keys are case-sensitive and must follow a tab. Pieces without '=' and unknown keys are
  // ignored, and values may carry surrounding white space. In "1,,2," the empty entries are
  // skipped. A later "deleted=" with nothing after it replaces the earlier list with an empty one,
  // giving default meta.
  const Case cases[] = {
      {"# metadata", RecipeMeta{}},
      {"# meta\tfmt = 1", RecipeMeta{}},
      {"# meta\tFMT=1", RecipeMeta{}},
      {"# meta\tunknown=zz\tfmt", RecipeMeta{}},
      {"# meta\tfmt= 1 ", RecipeMeta{1, 3, 2048, 0, {}, 0xFFFF}},
      {"# meta\tfmt=\xE3\x80\x80" "2\xC2\xA0", RecipeMeta{2, 3, 2048, 0, {}, 0xFFFF}},
      {"# meta fmt=1", RecipeMeta{}},  // the only piece is " fmt" and "1": key " fmt"
      {"# meta\tlocale=0xFF000000", RecipeMeta{0, 3, 2048, 0xFF000000, {}, 0xFFFF}},
      {"# meta\tlocale=ff000000", RecipeMeta{0, 3, 2048, 0xFF000000, {}, 0xFFFF}},
      {"# meta\tlocale=0x0x409", RecipeMeta{0, 3, 2048, 0x409, {}, 0xFFFF}},
      {"# meta\tdeleted=1,,2,", RecipeMeta{0, 3, 2048, 0, {1, 2}, 0xFFFF}},
      {"# meta\tdeleted=5,3\n# meta\tdeleted=", RecipeMeta{}},
      {"# meta\tfreeplatform=0x00ff\tbshift=+7", RecipeMeta{0, 7, 2048, 0, {}, 0x00FF}},
      // The last value of a key wins, wherever its line stands.
      {"# meta\thtc=4096\tfmt=1\n0\t0\t0\t0\tz6\ts\tn\n# meta\thtc=65536",
       RecipeMeta{1, 3, 65536, 0, {}, 0xFFFF}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_meta(c.text), c.expected) << c.text;
}

TEST(RecipeParse, AnInvalidDeletedListLeavesNoPartialRecipe) {
  const auto recipe = parse_recipe("# meta\tdeleted=1,2\n# meta\tdeleted=3,x\n");
  ASSERT_FALSE(recipe.has_value());
  EXPECT_EQ(recipe.error(), "line 2: invalid deleted");
}

TEST(RecipeParse, CompressionStyleTexts) {
  EXPECT_EQ(parse_compression_style("z6"), CompressionStyle::Z6);
  EXPECT_EQ(parse_compression_style("zlib1"), CompressionStyle::Zlib1);
  EXPECT_EQ(parse_compression_style("miniz9"), CompressionStyle::Miniz9);
  EXPECT_EQ(parse_compression_style("raw"), CompressionStyle::Raw);
  EXPECT_EQ(parse_compression_style("none"), CompressionStyle::Raw);
  // Each error is the fixed prefix followed by the rejected text unchanged, including the empty
  // text and the leading space.
  for (const char* bad : {"Raw", "zlib", "z9", "", " raw"}) {
    const auto style = parse_compression_style(bad);
    ASSERT_FALSE(style.has_value()) << bad;
    EXPECT_EQ(style.error(), std::string("unknown compression style: ") + bad);
  }
}

// The source column split by its prefix into the parts that the block suppliers read; only a
// free-files path has its '\\' turned into '/'. What a kind means is left to the suppliers.
TEST(BlockSourceParse, EachPrefixGivesItsParts) {
  using K = BlockSourceKind;
  using Tree = std::optional<std::string_view>;
  struct Case {
    const char* column;
    K kind;
    const char* rest;
    Tree tree;
    const char* path;  // the free-files path, or the 3.3.5a path
    std::optional<std::string_view> archive;
  };
  // For "free:", the text before the first ':' of rest is the tree and the text after it, with
  // '\\' turned into '/', is the path. Without a ':' the tree is std::nullopt and all of rest is
  // the path. For "wotlk:", the text before the first ':' is the archive and the path keeps its
  // backslashes. With no ':', as in "wotlk:common", there is no archive and the path is empty.
  // Prefixes are case-sensitive and need their colon, otherwise the kind is Unknown.
  const Case cases[] = {
      {"free:Interface\\Icons\\A.blp", K::Free, "Interface\\Icons\\A.blp", std::nullopt, "Interface/Icons/A.blp", {}},
      {"free:tree:a\\b:c", K::Free, "tree:a\\b:c", "tree", "a/b:c", {}},
      {"free::x", K::Free, ":x", "", "x", {}},
      {"free:", K::Free, "", std::nullopt, "", {}},
      {"wotlk:common:World\\Map:1.adt", K::Wotlk, "common:World\\Map:1.adt", {}, "World\\Map:1.adt", "common"},
      {"wotlk::x", K::Wotlk, ":x", {}, "x", ""},
      {"wotlk:common", K::Wotlk, "common", {}, "", {}},
      {"wotlk:", K::Wotlk, "", {}, "", {}},
      {"internal:", K::Internal, "", {}, "", {}},
      {"internal:7", K::Internal, "7", {}, "", {}},
      {"FREE:x", K::Unknown, "FREE:x", {}, "", {}},
      {"internal", K::Unknown, "internal", {}, "", {}},
      {"", K::Unknown, "", {}, "", {}},
  };
  for (const auto& c : cases) {
    const BlockSource got = parse_block_source(c.column);
    EXPECT_EQ(got.kind, c.kind) << c.column;
    EXPECT_EQ(got.rest, c.rest) << c.column;
    EXPECT_EQ(got.free.tree, c.tree) << c.column;
    // The free-files path is compared only for Free cases; every other kind must leave it empty.
    EXPECT_EQ(got.free.path, c.kind == K::Free ? c.path : "") << c.column;
    // wotlk is read only when set, so non-Wotlk cases expect both no archive and an empty path.
    EXPECT_EQ(got.wotlk ? std::optional(got.wotlk->archive) : std::nullopt, c.archive) << c.column;
    EXPECT_EQ(got.wotlk ? got.wotlk->path : std::string_view(), c.kind == K::Wotlk ? c.path : "") << c.column;
  }
  EXPECT_EQ(split_free_source("t:a\\b"), (FreeSourcePath{"t", "a/b"}));
  EXPECT_EQ(with_forward_slashes("a\\b/c\\"), "a/b/c/");
}

TEST(RecipeMetaSummary, ShowsLayoutValuesWithAnEightDigitLocale) {
  // The locale is printed as "0x" with eight lowercase hex digits; deleted and freeplatform do not
  // appear in the summary.
  EXPECT_EQ(recipe_meta_summary(RecipeMeta{1, 3, 2048, 0, {}, 0xFFFF}), "fmt=1 bshift=3 htc=2048 locale=0x00000000");
  EXPECT_EQ(recipe_meta_summary(RecipeMeta{0, 7, 65536, 0xFF000000, {1, 2}, 0x00FF}),
            "fmt=0 bshift=7 htc=65536 locale=0xff000000");
  EXPECT_EQ(recipe_field_error(1, "htc"), "line 2: invalid htc");
}

// Cut and mutated recipes: every outcome is a recipe or a "line N: ..." error for a line
// that exists, and nothing crashes (the sanitizer build watches memory).
TEST(RecipeParse, TruncatedAndMutatedRecipesNeverCrash) {
  const std::string base = std::string(kHeaderComment).append(
                           "# meta\tfmt=0\tbshift=3\thtc=4096\tlocale=0xff000000\tdeleted=1,9\tfreeplatform=0xffff\n"
                           "0\t80000200\t1024\t300\tz6\tfree:a\\b.txt\ta\\b.txt\n"
                           "1\t80000000\t7\t7\traw\tclient:c\tc.dat\t0xff00\n"
                           "\r\n"
                           "2\t0x84000200\t99999\t12345\tminiz9\tinternal:\xC3\xA9\tz\\\xC3\xA9.wav\t\n");
  // A failed ASSERT inside this lambda returns only from the lambda. std::stoul reads digits up to
  // the ':' after the number. Lines are counted as newlines plus one, so a final line without
  // "\n", or an empty text, still counts as a line.
  const auto check = [](const std::string& text) {
    const auto recipe = parse_recipe(text);
    if (recipe) return;
    const std::string& error = recipe.error();
    ASSERT_EQ(error.rfind("line ", 0), 0u) << error;
    const std::size_t line = std::stoul(error.substr(5));
    std::size_t lines = 1;
    for (const char c : text) lines += c == '\n';
    EXPECT_GE(line, 1u) << error;
    EXPECT_LE(line, lines) << error;
  };
  // The base recipe must parse, so that the cuts and edits below start from valid input.
  ASSERT_TRUE(parse_recipe(base).has_value());
  // Every prefix is checked, from the empty text to the full base, so each column and each
  // multi-byte sequence gets cut part way through.
  for (std::size_t length = 0; length <= base.size(); ++length) check(base.substr(0, length));

  // A fixed seed makes every round repeat exactly from run to run.
  std::mt19937 rng(12345);
  // The alphabet holds the separators, comment and meta characters, signs, digits and hex letters
  // the parser reacts to, plus the two bytes of one multi-byte UTF-8 character, which edits can
  // insert or break apart.
  const std::string alphabet = "\t\n\r#=,+-x0129afFz \xC3\xA0";
  for (int round = 0; round < 4000; ++round) {
    std::string text = base;
    // Each round makes 1 to 6 edits to a fresh copy of the base.
    const int edits = 1 + static_cast<int>(rng() % 6);
    for (int e = 0; e < edits; ++e) {
      // at may equal text.size(), which lets an insert append. A replace or erase at that position
      // does nothing.
      const std::size_t at = rng() % (text.size() + 1);
      const char c = alphabet[rng() % alphabet.size()];
      switch (rng() % 3) {
        case 0:
          if (at < text.size()) text[at] = c;
          break;
        case 1:
          text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c);
          break;
        default:
          // Removes 1 to 8 bytes; std::string::erase clamps the count at the end of the text.
          if (at < text.size()) text.erase(at, 1 + rng() % 8);
      }
    }
    check(text);
  }
}

}  // namespace
}  // namespace gf
