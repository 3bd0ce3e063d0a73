/*
 * Tests parse_free_manifest, which turns JSON text into a FreeManifest of FreeArchive records,
 * each holding FreePart records. Each record may be written as an object with named keys in any
 * order or as a positional array, and the two forms may be mixed at every level. The result
 * converts to false on refusal and then exposes error(), whose text the refusal cases match
 * against expected fragments.
 */
#include <gtest/gtest.h>

#include "source/free_files_manifest.h"

namespace gf {
namespace {

// Shared by every accepting test. The "sound" size is 18446744073709551615, the largest u64, so
// the full range must survive parsing. Its empty parts list is valid.
const FreeManifest kExpected{{
    FreeArchive{"patch-3",
                {FreePart{"http://h/p3.z01", 600000, "aa"}, FreePart{"http://h/p3.z02", 700000, "bb"}},
                "cc",
                1300000},
    FreeArchive{"sound", {}, "dd", 18446744073709551615ull},
}};

// The second part lists its keys in a different order and the second archive puts "parts" first,
// so key order must not matter.
TEST(FreeManifest, ReadsTheObjectForm) {
  auto m = parse_free_manifest(R"(
    {"archives": [
      {"name": "patch-3", "size": 1300000, "sha256": "cc",
       "parts": [{"url": "http://h/p3.z01", "size": 600000, "sha256": "aa"},
                 {"sha256": "bb", "size": 700000, "url": "http://h/p3.z02"}]},
      {"parts": [], "name": "sound", "sha256": "dd", "size": 18446744073709551615}
    ]}
  )");
  // Printing error() shows the parser's message when parsing is refused.
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(*m, kExpected);
}

// Positional order follows the struct fields: an archive is name, parts, sha256, size; a part is
// url, size, sha256. The root array holds only the archives list.
TEST(FreeManifest, ReadsTheArrayFormAndMixturesOfBoth) {
  auto arrays = parse_free_manifest(R"([[
      ["patch-3", [["http://h/p3.z01", 600000, "aa"], ["http://h/p3.z02", 700000, "bb"]], "cc", 1300000],
      ["sound", [], "dd", 18446744073709551615]
  ]])");
  ASSERT_TRUE(arrays) << arrays.error();
  EXPECT_EQ(*arrays, kExpected);

  // Forms are chosen per value: one part array beside one part object, and one archive array
  // beside one archive object.
  auto mixed = parse_free_manifest(R"({"archives": [
      {"name": "patch-3", "parts": [["http://h/p3.z01", 600000, "aa"], {"url": "http://h/p3.z02", "size": 700000, "sha256": "bb"}], "sha256": "cc", "size": 1300000},
      ["sound", [], "dd", 18446744073709551615]]})");
  ASSERT_TRUE(mixed) << mixed.error();
  EXPECT_EQ(*mixed, kExpected);
}

// The note value is 20000 nested arrays, and the unknown mirror object repeats key "k". Neither
// causes a refusal, unlike a repeated known key in KeyGivenTwice.
TEST(FreeManifest, IgnoresKeysItDoesNotKnowWhateverTheyHold) {
  // Extras may hold anything, even repeated keys or deep nesting.
  const std::string deep = std::string(20000, '[') + std::string(20000, ']');
  auto m = parse_free_manifest(R"({"version": 3, "archives": [{"name": "a", "parts": [{"url": "u", "size": 1,
      "sha256": "s", "mirror": {"k": 1, "k": 2}}], "sha256": "x", "size": 1, "note": )" + deep +
                               R"(}], "generated": null})");
  ASSERT_TRUE(m) << m.error();
  ASSERT_EQ(m->archives.size(), 1u);
  EXPECT_EQ(m->archives[0].parts, (std::vector<FreePart>{{"u", 1, "s"}}));
}

// title becomes the generated test's name suffix. fault only needs to occur somewhere in error().
struct BadCase {
  const char* title;
  const char* text;
  const char* fault;  // a part of the description
};

class BadManifest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadManifest, IsRefusedWithTheFault) {
  auto m = parse_free_manifest(GetParam().text);
  ASSERT_FALSE(m);
  EXPECT_NE(m.error().find(GetParam().fault), std::string::npos) << m.error();
}

// SizeTooLarge is 2^64, one past the largest u64. LongArrayForm fails because the root array must
// have exactly one element. The last four cases show that anything after the first document, or an
// incomplete or empty text, is a parse error.
INSTANTIATE_TEST_SUITE_P(
    Table, BadManifest,
    ::testing::Values(
        BadCase{"ArchiveWithoutSize", R"({"archives": [{"name": "a", "parts": [], "sha256": "x"}]})",
                "missing field `size` in struct FreeArchive"},
        BadCase{"PartWithoutUrl", R"({"archives": [{"name": "a", "parts": [{"size": 1, "sha256": "s"}], "sha256": "x", "size": 1}]})",
                "missing field `url` in struct FreePart"},
        BadCase{"NoArchivesKey", R"({"archive": []})", "missing field `archives` in struct FreeManifest"},
        BadCase{"KeyGivenTwice", R"({"archives": [{"name": "a", "name": "b", "parts": [], "sha256": "x", "size": 1}]})",
                "duplicate field `name` in struct FreeArchive"},
        BadCase{"RootKeyGivenTwice", R"({"archives": [], "archives": []})",
                "duplicate field `archives` in struct FreeManifest"},
        BadCase{"NegativeSize", R"({"archives": [{"name": "a", "parts": [], "sha256": "x", "size": -1}]})",
                "expected u64 for field `size` in struct FreeArchive"},
        BadCase{"FractionalSize", R"({"archives": [{"name": "a", "parts": [], "sha256": "x", "size": 1.5}]})",
                "expected u64"},
        BadCase{"SizeTooLarge", R"({"archives": [{"name": "a", "parts": [], "sha256": "x", "size": 18446744073709551616}]})",
                "expected u64"},
        BadCase{"NameNotText", R"({"archives": [{"name": 5, "parts": [], "sha256": "x", "size": 1}]})",
                "invalid type: integer, expected a string for field `name`"},
        BadCase{"PartNotARecord", R"({"archives": [{"name": "a", "parts": ["u"], "sha256": "x", "size": 1}]})",
                "invalid type: string, expected struct FreePart"},
        BadCase{"ShortArrayForm", R"([[["a", [], "x"]]])", "invalid length 3, expected struct FreeArchive with 4 elements"},
        BadCase{"LongArrayForm", R"([[], 1])", "invalid length 2, expected struct FreeManifest with 1 element"},
        BadCase{"RootNotARecord", R"("archives")", "expected struct FreeManifest"},
        BadCase{"ArchivesNotAList", R"({"archives": {}})",
                "invalid type: map, expected a sequence for field `archives` in struct FreeManifest"},
        BadCase{"TextAfterTheDocument", R"({"archives": []} x)", "parse error"},
        BadCase{"SecondDocument", R"({"archives": []}{})", "parse error"},
        BadCase{"Truncated", R"({"archives": [)", "parse error"},
        BadCase{"Empty", "", "parse error"}),
    [](const auto& info) { return info.param.title; });

// Leading and trailing space, tab, CR and LF are accepted, while any other trailing text is
// refused.
TEST(FreeManifest, WhiteSpaceAroundTheDocumentIsFine) {
  auto m = parse_free_manifest(" \n\t{\"archives\": []}\r\n ");
  ASSERT_TRUE(m) << m.error();
  EXPECT_TRUE(m->archives.empty());
}

}  // namespace
}  // namespace gf
