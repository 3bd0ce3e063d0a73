/*
 * Tests cli_resolve_block, which turns a recipe row's source text into bytes. "free:" reads from
 * the free-dir tree. "wotlk:" asks an index callback first and then the wotlk-dir tree.
 * "internal:" reads a block of the original archive. The fixture lays out both trees in a temp
 * folder and points the context at them, and each test then clears or changes context fields to
 * reach one branch.
 */
#include <gtest/gtest.h>

#include "cli/build_mpq.h"
#include "build_mpq_test_util.h"
#include "support/temp_dir.h"

namespace gf {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Builds a row with a fixed name. The free and wotlk cases go by the source alone, while
// "internal:" also reads the block index and unpacked size.
RecipeRow row_from(std::string source, std::uint64_t block_index = 0, std::uint64_t unpacked_size = 0) {
  RecipeRow row;
  row.block_index = block_index;
  row.unpacked_size = unpacked_size;
  row.source = std::move(source);
  row.name = "Some\\File.txt";
  return row;
}

class ResolveBlock : public ::testing::Test {
 protected:
  // "folder.txt" is made as a directory so that a found path naming a folder can be read. The stem
  // "patch-4" picks the tree under free_dir that a source without its own tree uses.
  ResolveBlock() {
    test::write_file(dir / "free/patch-4/Interface/Icons/Icon.BLP", "icon");
    test::write_file(dir / "free/patch-4/exact/path.txt", "exact");
    test::write_file(dir / "free/other/a.txt", "other tree");
    test::write_file(dir / "free/patch-4/colon:name/x.txt", "colon");
    test::write_file(dir / "wotlk/common/World/Map.adt", "map");
    std::filesystem::create_directories(dir / "free/patch-4/folder.txt");
    context.recipe_stem = "patch-4";
    context.free_dir = dir / "free";
    context.wotlk_dir = dir / "wotlk";
  }

  Result<Bytes> resolve(const std::string& source) { return cli_resolve_block(context, row_from(source)); }
  std::string error_of(const std::string& source) { return test::error_text(resolve(source)); }

  test::TempDir dir;
  BuildMpqContext context;
};

// Without a tree named before a second ':', the path is looked up in the stem's tree, so
// "free:exact\path.txt" reads free/patch-4/exact/path.txt. Backslashes and slashes both separate
// components.
TEST_F(ResolveBlock, FreeFilesTree) {
  EXPECT_EQ(resolve("free:exact\\path.txt"), bytes_of("exact"));
  EXPECT_EQ(resolve("free:exact/path.txt"), bytes_of("exact"));
  EXPECT_EQ(resolve("free:INTERFACE\\icons\\icon.blp"), bytes_of("icon")) << "found ignoring case";
  EXPECT_EQ(resolve("free:other:a.txt"), bytes_of("other tree")) << "a tree named before the first ':'";
  EXPECT_EQ(resolve("free:patch-4:colon:name\\x.txt"), bytes_of("colon")) << "the path keeps later colons";
  EXPECT_EQ(error_of("free:missing.txt"), "free source not found: free:missing.txt");
  // The exact path is the system's own join, so ".." works there; the search
  // ignoring case never finds it.
  EXPECT_EQ(resolve("free:Interface\\..\\exact\\path.txt"), bytes_of("exact"));
  // The lowercase "interface" does not match the exact join on this tree, and the search that
  // ignores case rejects "..".
  EXPECT_EQ(error_of("free:interface\\..\\exact\\path.txt"),
            "free source not found: free:interface\\..\\exact\\path.txt");
  // Found, but a folder: the read fails with the system's text.
  EXPECT_EQ(error_of("free:folder.txt"), "Is a directory");
  EXPECT_EQ(error_of("free:"), "Is a directory") << "the tree folder itself";

  // With an empty stem, the whole path after "free:" is joined under free_dir, so the tree has to
  // be written in the path.
  context.recipe_stem = "";
  EXPECT_EQ(resolve("free:patch-4/exact/path.txt"), bytes_of("exact")) << "a recipe without a stem";
  context.free_dir.reset();
  // Without free_dir, every free source fails with this text.
  EXPECT_EQ(error_of("free:exact\\path.txt"), "free: source but no --free-dir given");
}

// After "wotlk:" come an archive folder and a path, split at ':'. A source lacking either part is
// invalid.
TEST_F(ResolveBlock, WotlkTree) {
  EXPECT_EQ(resolve("wotlk:common:World\\Map.adt"), bytes_of("map"));
  EXPECT_EQ(resolve("wotlk:common:world\\MAP.ADT"), bytes_of("map"));
  // The archive's folder is joined as written; only the path below it is searched ignoring case.
  EXPECT_EQ(error_of("wotlk:COMMON:World\\Map.adt"), "wotlk source not found: wotlk:COMMON:World\\Map.adt");
  EXPECT_EQ(error_of("wotlk:common:World\\Nope.adt"), "wotlk source not found: wotlk:common:World\\Nope.adt");
  EXPECT_EQ(error_of("wotlk:common"), "invalid wotlk source: wotlk:common");
  EXPECT_EQ(error_of("wotlk:"), "invalid wotlk source: wotlk:");

  // The index is asked first, with the path as written and the archive the source names.
  std::vector<std::string> asked;
  // The callback records each archive and path it is asked for and knows one file only. Returning
  // nullopt sends the resolver on to the tree.
  context.client_335_read = [&](const std::string& path, const std::string& archive,
                                std::uint64_t) -> std::optional<Bytes> {
    asked.push_back(archive + "|" + path);
    if (path == "World\\Indexed.adt") return bytes_of("from index");
    return std::nullopt;
  };
  EXPECT_EQ(resolve("wotlk:common-2:World\\Indexed.adt"), bytes_of("from index"));
  EXPECT_EQ(resolve("wotlk:common:World\\Map.adt"), bytes_of("map")) << "the tree when the index lacks the file";
  // Both sources went to the index first, in the order they were resolved.
  EXPECT_EQ(asked, (std::vector<std::string>{"common-2|World\\Indexed.adt", "common|World\\Map.adt"}));

  // Once wotlk_dir is gone, a miss in the index reports the missing folder, and so does having no
  // index at all.
  context.wotlk_dir.reset();
  EXPECT_EQ(error_of("wotlk:common:World\\Map.adt"), "wotlk: source but no --wotlk-dir given");
  context.client_335_read = nullptr;
  EXPECT_EQ(error_of("wotlk:common:World\\Map.adt"), "wotlk: source but no --wotlk-dir given");
  // With neither folder nor index, a malformed source still gets the format error, so the format
  // is checked before the folder.
  EXPECT_EQ(error_of("wotlk:nocolon"), "invalid wotlk source: wotlk:nocolon");
}

// Prefixes match with their colon and in lowercase only, so "FREE:x" and a bare "internal" are
// unknown.
TEST_F(ResolveBlock, Prefixes) {
  EXPECT_EQ(error_of(""), "unknown source prefix: ");
  EXPECT_EQ(error_of("fre"), "unknown source prefix: fre");
  EXPECT_EQ(error_of("FREE:x"), "unknown source prefix: FREE:x");
  EXPECT_EQ(error_of("internal"), "unknown source prefix: internal");
  EXPECT_EQ(error_of("internal:anything"), "internal: source but no --original given");

  // "internal:" takes the row's own block index, whatever follows the prefix.
  MpqArchive original;
  original.block_count = 1;
  original.file_size = 5;
  original.bytes = std::make_shared<const std::vector<std::uint8_t>>(bytes_of("hello"));
  original.block_table = {0, 0, 0, 0, 5, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0x80};
  context.original = &original;
  // The row's unpacked size of 5 is the bound passed on, and the "7" after the prefix is ignored.
  EXPECT_EQ(cli_resolve_block(context, row_from("internal:7", 0, 5)), bytes_of("hello"));
  // The row's index 1 is checked against the block count of 1.
  EXPECT_EQ(test::error_text(cli_resolve_block(context, row_from("internal:", 1))), "internal block index 1 out of range (btc=1)");
}

}  // namespace
}  // namespace gf
