/*
 * Checks how settings text becomes a Config, through parse_config for text in memory and
 * load_config_from for files. One table pairs accepted documents with the edits they make to
 * Config::defaults(). Another lists documents that must be refused whole, and each is also written
 * to disk to show that loading falls back to the defaults and leaves the file as it was. Further
 * tests cover unusable files, dotted keys nested up to kMaxTomlNesting, and a plain read from
 * disk.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/toml_prescan.h"
#include "config/config.h"
#include "support/temp_dir.h"

namespace gf {
namespace {

// Each case gives its expected result as a change to the defaults, so it names only the fields the
// document alters. An empty lambda means the document must load to exactly Config::defaults().
struct LoadCase {
  const char* name;
  const char* document;
  std::function<void(Config&)> expect;  // applied to the defaults
};

// The cases fix what the reader tolerates. Integers are accepted where floats are stored, and a
// table may be given as an array filled by field position. source_mode may be a string or a table
// of one variant, and unknown keys are skipped at any level.
const LoadCase kLoads[] = {
    {"empty document", "", [](Config&) {}},
    {"only comments", "# nothing here\n\n# at all\n", [](Config&) {}},
    {"server patch off", "[server_patch]\nenabled = false\n", [](Config& c) { c.server_patch.enabled = false; }},
    {"plain keys",
     "source_mode = \"Local\"\nlocal_source_dir = 'C:\\files'\nlanguage = \"en\"\ndisclaimer_accepted = true\n"
     "game_path = \"\"\"/games/wow\"\"\"\nversion = \"1171\"\nclient_335_path = '''/wotlk'''\n"
     "remote_base_url = \"http://x/\"\nfree_files_manifest_url = \"\"\n",
     [](Config& c) {
       // Each string form is read to its contents. The literal 'C:\files' keeps its backslash
       // unescaped, while """/games/wow""" and '''/wotlk''' lose their three-quote delimiters.
       c.source_mode = SourceMode::Local;
       c.local_source_dir = "C:\\files";
       c.language = "en";
       c.disclaimer_accepted = true;
       c.game_path = "/games/wow";
       c.version = "1171";
       c.client_335_path = "/wotlk";
       c.remote_base_url = "http://x/";
       c.free_files_manifest_url = "";
     }},
    {"selected files keep order and repeats", "selected_files = [\"b.dll\", \"a.dll\", \"b.dll\"]\n",
     [](Config& c) { c.selected_files = {"b.dll", "a.dll", "b.dll"}; }},
    {"empty selection", "selected_files = []\n", [](Config& c) { c.selected_files = {}; }},
    {"integer float", "[vanilla_tweaks]\nfov = 2\nfarclip = -7\n",
     [](Config& c) {
       // An integer in a float field is converted, not refused: fov = 2 gives 2.0f and farclip =
       // -7 gives -7.0f.
       c.vanilla_tweaks.fov = 2.0f;
       c.vanilla_tweaks.farclip = -7.0f;
     }},
    {"floats keep nearest single precision", "[vanilla_tweaks]\nfrilldistance = 0.1\nnameplatedistance = 1e39\n",
     [](Config& c) {
       // Text is rounded to single precision. 0.1 becomes the float nearest it, not the double,
       // and 1e39, beyond the largest float, becomes positive infinity rather than an error.
       c.vanilla_tweaks.frilldistance = 0.1f;
       c.vanilla_tweaks.nameplatedistance = std::numeric_limits<float>::infinity();
     }},
    {"maxcameradistance present", "[vanilla_tweaks]\nmaxcameradistance = 50\n",
     [](Config& c) { c.vanilla_tweaks.maxcameradistance = 50.0f; }},
    {"soundchannels at the 32-bit limits", "vanilla_tweaks = { soundchannels = -2147483648 }\n",
     [](Config& c) { c.vanilla_tweaks.soundchannels = -2147483648; }},
    {"soundchannels max", "[vanilla_tweaks]\nsoundchannels = 2147483647\n",
     [](Config& c) { c.vanilla_tweaks.soundchannels = 2147483647; }},
    {"source mode inline table", "source_mode = { Remote = {} }\n", [](Config& c) { c.source_mode = SourceMode::Remote; }},
    {"source mode table with empty array", "source_mode = { Local = [] }\n",
     [](Config& c) { c.source_mode = SourceMode::Local; }},
    {"source mode standard table", "[source_mode.Remote]\n", [](Config& c) { c.source_mode = SourceMode::Remote; }},
    {"unknown keys ignored everywhere",
     "colour = [1, 'x']\nlanguage = \"en\"\n[vanilla_tweaks]\nwhatever = 1\nno_fov = true\n[server_patch]\nx = {}\n"
     "[other]\nenabled = 3\n",
     [](Config& c) {
       c.language = "en";
       c.vanilla_tweaks.no_fov = true;
     }},
    {"tweaks as array in field order", "vanilla_tweaks = [false, 1.5, 20, 30.5, 40, 8, 99, true]\n",
     [](Config& c) {
       // The eight elements land on enabled through no_fov in declaration order; the no_* fields
       // after no_fov keep their defaults because the array stops there.
       auto& t = c.vanilla_tweaks;
       t.enabled = false;
       t.fov = 1.5f;
       t.farclip = 20.0f;
       t.frilldistance = 30.5f;
       t.nameplatedistance = 40.0f;
       t.soundchannels = 8;
       t.maxcameradistance = 99.0f;
       t.no_fov = true;
     }},
    {"array elements beyond the fields are ignored", "server_patch = [false, 'extra', 3]\n",
     [](Config& c) { c.server_patch.enabled = false; }},
    {"empty arrays keep the defaults", "server_patch = []\nvanilla_tweaks = []\n", [](Config&) {}},
    // Editors on Windows often begin a UTF-8 file with a byte order mark; TOML allows it there.
    {"leading byte order mark", "\xEF\xBB\xBFlanguage = \"en\"\n[vanilla_tweaks]\nfov = 2\n",
     [](Config& c) {
       c.language = "en";
       c.vanilla_tweaks.fov = 2.0f;
     }},
    // Letters beyond ASCII where TOML allows them: strings, quoted keys and comments.
    {"non-ASCII in strings, quoted keys and comments",
     "# configuração do usuário\n"
     "game_path = \"/jogos/usuário\" # até logo\n"
     "\"chave única\" = 1\n"
     "'straße' = { 'ß' = \"ü\" }\n"
     "local_source_dir = 'C:\\'\n"
     "language = \"\\\"é\"\n"
     R"(client_335_path = """a""ção\"""""")" "\n"
     "remote_base_url = '''\nÀ'''''\n",
     [](Config& c) {
       // The comments and the two unknown quoted keys leave nothing behind; only the known keys
       // below change the result.
       c.game_path = "/jogos/usuário";
       c.local_source_dir = "C:\\";
       c.language = "\"é";
       // Five quotes follow the escaped quote. TOML lets up to two of them belong to the content
       // before the closing three, so the value ends in three quotes in all.
       c.client_335_path = "a\"\"ção\"\"\"";
       // The newline right after the opening ''' is dropped. The five closing quotes give two
       // quotes of content plus the delimiter, so the value is À''.
       c.remote_base_url = "À''";
     }},
};

// ASSERT_TRUE inside the loop ends the whole test at the first document that fails to parse, so
// later cases go unchecked on that run.
TEST(LoadConfig, DocumentsThatLoad) {
  for (const auto& tc : kLoads) {
    Config expected = Config::defaults();
    tc.expect(expected);
    auto loaded = parse_config(tc.document);
    ASSERT_TRUE(loaded.has_value()) << tc.name;
    EXPECT_EQ(*loaded, expected) << tc.name;
  }
}

// Each entry must make parse_config return no value. Many open with a valid language line, so a
// reader that kept the good keys and dropped the bad one would give a Config unlike the defaults.
const std::pair<const char*, const char*> kVoidDocuments[] = {
    {"version as bare number", "language = \"en\"\nversion = 1172\n"},
    {"soundchannels as float", "language = \"en\"\n[vanilla_tweaks]\nsoundchannels = 64.0\n"},
    {"soundchannels beyond 32 bits", "language = \"en\"\n[vanilla_tweaks]\nsoundchannels = 3000000000\n"},
    {"soundchannels below 32 bits", "[vanilla_tweaks]\nsoundchannels = -2147483649\n"},
    {"source mode lower case", "language = \"en\"\nsource_mode = \"remote\"\n"},
    {"source mode unknown name in table", "source_mode = { Web = {} }\n"},
    {"source mode table with two entries", "source_mode = { Local = {}, Remote = {} }\n"},
    {"source mode empty table", "source_mode = {}\n"},
    {"source mode entry not empty", "source_mode = { Remote = { a = 1 } }\n"},
    {"source mode entry non-empty array", "source_mode = { Remote = [1] }\n"},
    {"source mode entry of another kind", "source_mode = { Remote = 1 }\n"},
    {"source mode number", "source_mode = 2\n"},
    {"selected files holding a number", "language = \"en\"\nselected_files = [\"a.dll\", 3]\n"},
    {"selected files not an array", "selected_files = \"a.dll\"\n"},
    {"syntax error", "language = \"en\"\nversion = \n"},
    {"duplicate key", "language = \"en\"\nlanguage = \"pt-BR\"\n"},
    {"bool as string", "disclaimer_accepted = \"true\"\n"},
    {"text as date", "game_path = 1979-05-27\n"},
    {"text as array", "game_path = [\"a\"]\n"},
    {"float as string", "[vanilla_tweaks]\nfov = \"1.0\"\n"},
    {"float as bool", "[vanilla_tweaks]\nmaxcameradistance = true\n"},
    {"tweaks as string", "vanilla_tweaks = \"on\"\n"},
    {"server patch as bool", "server_patch = false\n"},
    {"server patch enabled as integer", "[server_patch]\nenabled = 1\n"},
    {"wrong kind inside tweak array", "vanilla_tweaks = [true, \"wide\"]\n"},
    {"wrong kind in server patch array", "server_patch = [1]\n"},
    // TOML keeps bare keys ASCII; the reader must never see such a key.
    {"non-ASCII bare key", "a\xef\xbb\x8b = 1\n"},
    {"non-ASCII letter in a bare key", "language = \"en\"\nusuário = 1\n"},
    {"non-ASCII table name", "[vanilla_tweaks]\nfov = 2\n[seção]\n"},
    {"byte order mark after the start", "language = \"en\"\n\xEF\xBB\xBFversion = \"1171\"\n"},
    {"two byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBFlanguage = \"en\"\n"},
    // Valid TOML, yet the reader would test "ç" for white space: refused like the above.
    {"non-ASCII letter first after a line-ending backslash", "game_path = \"\"\"/jogos/\\\n  ção\"\"\"\n"},
};

TEST(LoadConfig, DocumentsThatGiveTheDefaults) {
  for (const auto& [name, document] : kVoidDocuments) EXPECT_FALSE(parse_config(document).has_value()) << name;

  test::TempDir dir;
  for (const auto& [name, document] : kVoidDocuments) {
    const auto file = dir / "glimmerfen.toml";
    test::write_file(file, document);
    EXPECT_EQ(load_config_from(file), Config::defaults()) << name;
    EXPECT_EQ(test::read_text(file), document) << name << ": a discarded file is left untouched";
  }
}

// A missing file, bytes that are not valid UTF-8 in a string or a comment, and a folder where the
// file should be all end in the defaults. No error reaches the caller.
TEST(LoadConfig, UnusableFilesGiveTheDefaults) {
  test::TempDir dir;
  const auto missing = dir / "glimmerfen.toml";
  EXPECT_EQ(load_config_from(missing), Config::defaults());
  EXPECT_FALSE(std::filesystem::exists(missing)) << "loading creates nothing";

  // Valid TOML apart from one stray byte inside a string.
  const auto bad_utf8 = dir / "bad.toml";
  // The byte 0xFF never occurs in UTF-8, so the file is refused although its TOML shape is valid.
  test::write_file(bad_utf8, std::string_view("language = \"en\"\ngame_path = \"/w\xff\"\n"));
  EXPECT_EQ(load_config_from(bad_utf8), Config::defaults());

  const auto comment_bad_utf8 = dir / "comment.toml";
  test::write_file(comment_bad_utf8, std::string_view("language = \"en\" # \xc3\x28\n"));
  EXPECT_EQ(load_config_from(comment_bad_utf8), Config::defaults());

  std::filesystem::create_directory(dir / "folder.toml");
  EXPECT_EQ(load_config_from(dir / "folder.toml"), Config::defaults());
}

// The TOML reader nests by recursion: a long enough dotted key overflowed the stack.
TEST(LoadConfig, AKeyNestedTooDeepGivesTheDefaults) {
  // dotted(n) joins n segments with dots, the last one z, so dotted(3) is "a.a.z". For n of 0 or 1
  // the loop does not run and the key is just "z".
  auto dotted = [](std::size_t segments) {
    std::string key;
    for (std::size_t i = 1; i < segments; ++i) key += "a.";
    return key + "z";
  };
  const std::string language = "language = \"en\"\n";
  // There are three refused forms: a 50000-segment dotted key, the same key as a table header, and
  // a header of exactly kMaxTomlNesting segments. With the accepted header of one segment fewer
  // below, this places the limit exactly.
  for (const std::string& document : {language + dotted(50000) + " = 1\n", language + "[" + dotted(50000) + "]\n",
                                       language + "[" + dotted(kMaxTomlNesting) + "]\nz = 1\n"}) {
    // Only the first 40 characters are printed, since the first two documents run to about 100000
    // bytes.
    EXPECT_FALSE(parse_config(document).has_value()) << document.substr(0, 40);
  }
  // Nesting well beyond what the program writes still loads; the unknown table is ignored.
  const auto loaded = parse_config(language + "[" + dotted(kMaxTomlNesting - 1) + "]\nz = 1\n");
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->language, "en");
}

TEST(LoadConfig, ReadsAFileFromDisk) {
  test::TempDir dir;
  const auto file = dir / "glimmerfen.toml";
  test::write_file(file, "language = \"en\"\n[vanilla_tweaks]\nfov = 2\n");
  Config expected = Config::defaults();
  expected.language = "en";
  expected.vanilla_tweaks.fov = 2.0f;
  EXPECT_EQ(load_config_from(file), expected);
}

}  // namespace
}  // namespace gf
