// The translation tables and look-ups, against the two embedded texts.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "common/toml_prescan.h"
#include "i18n/i18n.h"
#include "i18n/i18n_embedded.h"

namespace gf {
namespace {

// Every key of both tables, table by table in the order of the texts.
const std::vector<std::string> kAllKeys = [] {
  // Each pair is a table name and the keys under it, written without the table prefix. The lists
  // hold 36, 7, 2, 8, 9, 4, 4, 5, 8, 24, 4 and 18 keys, for 129 in all. The desc list has three
  // keys more than the 15 catalog files.
  const std::vector<std::pair<std::string, std::vector<std::string>>> tables = {
      {"ui",
       {"window_title", "header.subtitle", "tab.install", "tab.about", "version", "version.1172", "game_folder",
        "game_folder.hint", "browse", "language", "files.title", "files.select_all", "files.clear",
        "files.dest.root", "files.dest.data", "start", "cancel", "restore", "restore.hint", "about.title",
        "about.body", "about.legal", "about.disclaimer", "about.source_settings", "source.mode", "source.local",
        "source.remote", "source.build", "source.local_dir", "source.remote_url", "source.free_files_url",
        "source.client_335", "source.browse", "clients.title", "source.client_335.hint", "source.notes"}},
      {"status", {"ready", "need_folder", "need_files", "busy", "finished", "cancelled", "error"}},
      {"progress", {"overall", "file"}},
      {"log", {"starting", "downloading", "downloaded", "skipped", "restored", "error", "done", "cancelled"}},
      {"restore",
       {"starting", "running", "done", "finished", "cancelled", "confirm.title", "confirm.body", "confirm.yes",
        "confirm.no"}},
      {"valid", {"valid", "not_dir", "missing_wow", "missing_data"}},
      {"confirm", {"title", "body", "yes", "no"}},
      {"disclaimer", {"title", "body", "check", "accept", "decline"}},
      {"err",
       {"title", "ok", "source_missing", "source_init", "clients_required", "client_335_missing",
        "client_335_no_mpq", "http_status"}},
      {"vanilla",
       {"title", "subtitle", "enabled", "enabled_desc", "fov", "fov_desc", "farclip", "farclip_desc",
        "frilldistance", "frilldistance_desc", "sound_in_background", "sound_in_background_desc", "soundchannels",
        "soundchannels_desc", "quickloot", "quickloot_desc", "nameplatedistance", "nameplatedistance_desc",
        "largeaddressaware", "largeaddressaware_desc", "cameraskipfix", "cameraskipfix_desc", "maxcameradistance",
        "maxcameradistance_desc"}},
      {"server_patch", {"title", "subtitle", "enabled", "enabled_desc"}},
      {"desc",
       {"vanillahelpers", "realmlist", "no1600x1200", "nampower", "perf_boost", "superwow", "unitxp", "d3d11",
        "dxvkconf", "patch3", "patch4", "patch5", "patch6", "patch7", "sound", "patch_f", "patch9", "patch_a"}},
  };
  std::vector<std::string> keys;
  for (const auto& [table, names] : tables) {
    // The table name is joined to each key with a dot, so "ui" and "tab.install" give
    // "ui.tab.install". Dots inside a name stay, since a loaded table is one flat map.
    for (const auto& name : names) keys.push_back(table + "." + name);
  }
  return keys;
}();

// Collects the names written in braces that are made only of lowercase letters and underscores.
// "{msg}" yields "msg", while "{Msg}" or "{a1}" yield nothing. Because the result is a set, order
// and repeats are ignored, so "Erro em {file}: {msg}" and "Error in {file}: {msg}" compare equal.
std::set<std::string> placeholders(const std::string& text) {
  // Static, so the pattern is compiled once and shared across every call.
  static const std::regex pattern(R"(\{([a-z_]+)\})");
  std::set<std::string> names;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) names.insert((*it)[1]);
  return names;
}

TEST(I18nTables, HoldExactlyTheTwoLanguagesEachWithEveryKeyAndTheSamePlaceholders) {
  // Checks the key list itself. A key added to the texts must also be added to the lists above and
  // counted here, or this line fails.
  ASSERT_EQ(kAllKeys.size(), 129u);
  const I18nTables& tables = ui_tables();
  // Exactly two languages. A third table fails the test here even if it holds every key.
  ASSERT_EQ(tables.size(), 2u);
  ASSERT_TRUE(tables.contains("pt-BR"));
  ASSERT_TRUE(tables.contains("en"));
  const std::set<std::string> wanted(kAllKeys.begin(), kAllKeys.end());
  for (const char* code : {"pt-BR", "en"}) {
    SCOPED_TRACE(code);
    const I18nTable& table = tables.find(code)->second;
    std::set<std::string> present;
    for (const auto& [key, text] : table) {
      present.insert(key);
      EXPECT_FALSE(text.empty()) << key;
    }
    // Set equality reports both missing and extra keys, for each language on its own.
    EXPECT_EQ(present, wanted);
  }
  const I18nTable& pt = tables.find("pt-BR")->second;
  const I18nTable& en = tables.find("en")->second;
  // Placeholders are compared key by key. A translation may move a placeholder within its
  // sentence, but it may not rename, drop or add one.
  for (const auto& key : kAllKeys) {
    EXPECT_EQ(placeholders(pt.find(key)->second), placeholders(en.find(key)->second)) << key;
  }
  // Pins one key's placeholders directly. The comparison above would still pass if both languages
  // lost the same placeholder.
  EXPECT_EQ(placeholders(en.find("err.http_status")->second), (std::set<std::string>{"code", "url"}));
}

TEST(I18nTables, FixedTextsAreStoredExactly) {
  struct Row {
    const char* key;
    const char* pt;
    const char* en;
  };
  // Each row gives a key and its exact text in both languages, placeholders included. Callers fill
  // these placeholders by name, so their spelling matters as much as the words.
  const Row rows[] = {
      {"ui.window_title", "Modificador de Cliente", "Client Patcher"},
      {"ui.tab.install", "Instalação", "Install"},
      {"ui.tab.about", "Sobre", "About"},
      {"ui.about.title", "Sobre o Glimmerfen", "About Glimmerfen"},
      {"status.ready", "Pronto.", "Ready."},
      {"status.need_folder", "Selecione a pasta do jogo original para continuar.",
       "Select the original game folder to continue."},
      {"status.need_files", "Selecione ao menos um arquivo de modificação.", "Select at least one modification file."},
      {"status.busy", "Aplicando modificações de pesquisa sobre sua instalação... aguarde.",
       "Applying research modifications to your installation... please wait."},
      {"status.finished", "Instalação concluída com sucesso!", "Installation completed successfully!"},
      {"status.cancelled", "Instalação cancelada.", "Installation cancelled."},
      {"status.error", "Erro: {msg}", "Error: {msg}"},
      {"progress.overall", "{done} de {total} - {pct}%", "{done} of {total} - {pct}%"},
      {"progress.file", "{file}: {done} de {total}", "{file}: {done} of {total}"},
      {"log.starting", "Iniciando instalação (versão {version})...", "Starting installation (version {version})..."},
      {"log.downloading", "Aplicando: {file}", "Applying: {file}"},
      {"log.downloaded", "Aplicado: {file}", "Applied: {file}"},
      {"log.skipped", "Verificado (já atualizado): {file}", "Verified (already up to date): {file}"},
      {"log.restored", "Restaurado: {file}", "Restored: {file}"},
      {"log.error", "Erro em {file}: {msg}", "Error in {file}: {msg}"},
      {"log.done", "--- Instalação concluída! ---", "--- Installation complete! ---"},
      {"log.cancelled", "--- Instalação cancelada pelo usuário. ---", "--- Installation cancelled by the user. ---"},
      {"restore.starting", "Iniciando restauração da versão original...", "Starting restore of the original version..."},
      {"restore.running", "Restaurando a versão original... aguarde.", "Restoring the original version... please wait."},
      {"restore.done", "--- Jogo restaurado para a versão original! ---", "--- Game restored to the original version! ---"},
      {"restore.finished", "Jogo restaurado para a versão original!", "Game restored to the original version!"},
      {"restore.cancelled", "--- Restauração cancelada pelo usuário. ---", "--- Restore cancelled by the user. ---"},
      {"valid.valid", "Instalação original válida detectada (WoW.exe + Data/ encontrados).",
       "Valid original installation detected (WoW.exe + Data/ found)."},
      {"valid.not_dir", "O caminho informado não é uma pasta existente.", "The given path is not an existing folder."},
      {"valid.missing_wow", "WoW.exe não encontrado. Selecione a pasta raiz do cliente 1.12.1.",
       "WoW.exe not found. Select the root folder of the 1.12.1 client."},
      {"valid.missing_data", "Pasta Data/ não encontrada. O cliente parece incompleto.",
       "Data/ folder not found. The client seems incomplete."},
      {"err.title", "Erro", "Error"},
      {"err.ok", "OK", "OK"},
      {"err.source_missing", "Arquivo não encontrado na fonte: {file}", "File not found in source: {file}"},
      {"err.source_init", "Não foi possível inicializar a fonte de arquivos: {msg}",
       "Could not initialize the file source: {msg}"},
      {"err.clients_required",
       "Informe as pastas Data/ dos dois clientes (1.12.1 e 3.3.5a) para construir as MPQs.",
       "Provide the Data/ folders of both clients (1.12.1 and 3.3.5a) to build the MPQs."},
      {"err.client_335_missing", "A pasta do cliente 3.3.5a não foi encontrada.", "The 3.3.5a client folder was not found."},
      {"err.client_335_no_mpq", "O cliente 3.3.5a não contém common.MPQ. Confirme a pasta Data/ do cliente 3.3.5a.",
       "The 3.3.5a client does not contain common.MPQ. Check the Data/ folder of the 3.3.5a client."},
      {"err.http_status", "Servidor retornou status {code} para {url}", "Server returned status {code} for {url}"},
      {"server_patch.title", "Patch do servidor (Vossel 1.17.x)", "Server patch (Vossel 1.17.x)"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(i18n_translate("pt-BR", row.key), row.pt) << row.key;
    EXPECT_EQ(i18n_translate("en", row.key), row.en) << row.key;
  }
  // The status line tells errors by these four letters in both languages.
  EXPECT_TRUE(i18n_translate("pt-BR", "status.error").starts_with("Erro"));
  // The English "Error: {msg}" also begins with "Erro", so one prefix test serves both languages.
  EXPECT_TRUE(i18n_translate("en", "status.error").starts_with("Erro"));
}

TEST(I18nTables, LongTextsAreParagraphsAndTheNotesQuoteTheTestFolder) {
  for (const char* code : {"pt-BR", "en"}) {
    // Each of these texts must not begin with a newline and must be over 100 characters long.
    for (const char* key : {"ui.about.body", "ui.about.legal", "disclaimer.body"}) {
      const std::string text = i18n_translate(code, key);
      EXPECT_FALSE(text.starts_with("\n")) << code << " " << key;
      EXPECT_GT(text.size(), 100u) << code << " " << key;
    }
    // The about body and the disclaimer body must each hold a blank line, that is, at least two
    // paragraphs.
    EXPECT_NE(i18n_translate(code, "ui.about.body").find("\n\n"), std::string::npos) << code;
    EXPECT_NE(i18n_translate(code, "disclaimer.body").find("\n\n"), std::string::npos) << code;
    // The notes must name the setting inside double quotes, spelled exactly as here.
    EXPECT_NE(i18n_translate(code, "ui.source.notes").find("\"mock-server-files-path\""), std::string::npos) << code;
  }
}

TEST(I18nTranslate, FallsBackToEnglishThenToTheKey) {
  // An unknown language code falls back to English.
  EXPECT_EQ(i18n_translate("fr", "ui.tab.install"), "Install");
  // Codes match case-sensitively. "pt-br" is not "pt-BR", so it also gets English.
  EXPECT_EQ(i18n_translate("pt-br", "ui.tab.install"), "Install");
  EXPECT_EQ(i18n_translate("", "status.ready"), "Ready.");
  // A key found in no table comes back as the key itself, whatever the language.
  for (const char* code : {"pt-BR", "en", "fr"}) EXPECT_EQ(i18n_translate(code, "ui.nope"), "ui.nope");
  // The arguments fill the key too when the key is the text.
  EXPECT_EQ(i18n_translate("en", "missing.{file}", {{"file", "a.dll"}}), "missing.a.dll");
}

TEST(I18nTranslate, FillsPlaceholdersArgumentByArgument) {
  struct Case {
    const char* lang;
    const char* key;
    std::initializer_list<I18nArg> args;
    const char* want;
  };
  // Arguments are applied one at a time, in order, each replacing its own placeholder in the text
  // as it stands at that point. Traced for the log.error case, file turns "Erro em {file}: {msg}"
  // into "Erro em {msg}: {msg}", and msg then fills both.
  const Case cases[] = {
      {"pt-BR", "progress.overall", {{"done", "1.0 MB"}, {"total", "2.0 MB"}, {"pct", "50"}}, "1.0 MB de 2.0 MB - 50%"},
      {"en", "progress.overall", {{"done", "1.0 MB"}, {"total", "2.0 MB"}, {"pct", "50"}}, "1.0 MB of 2.0 MB - 50%"},
      // A later argument also fills a placeholder that an earlier value brought in.
      {"pt-BR", "log.error", {{"file", "{msg}"}, {"msg", "disk full"}}, "Erro em disk full: disk full"},
      // An earlier argument's value is not searched again for its own name.
      {"en", "log.downloading", {{"file", "{file}"}}, "Applying: {file}"},
      // Missing arguments leave their placeholders; unknown names change nothing.
      {"en", "err.http_status", {}, "Server returned status {code} for {url}"},
      {"en", "err.http_status", {{"nothing", "x"}, {"code", "404"}}, "Server returned status 404 for {url}"},
      {"en", "status.error", {{"msg", ""}}, "Error: "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(i18n_translate(c.lang, c.key, c.args), c.want) << c.key;
  }
}

TEST(I18nLoadTable, FlattensTablesAndWritesOtherValuesAsToml) {
  // A table's keys are flattened to "table.key", and a quoted key keeps its inner dot, so [ui]
  // with "with.dot" gives "ui.with.dot". Values that are not strings are stored as their TOML
  // text, so the array [1, 2] becomes "[ 1, 2 ]".
  const I18nTable table = i18n_load_table(R"(
top = "outside every table"
[ui]
plain = "text"
"with.dot" = "one key"
number = 5
flag = true
list = [1, 2]
[a]
"b.c" = "first"
["a.b"]
c = "second"
)");
  EXPECT_EQ(table.at("ui.plain"), "text");
  EXPECT_EQ(table.at("ui.with.dot"), "one key");
  EXPECT_EQ(table.at("ui.number"), "5");
  EXPECT_EQ(table.at("ui.flag"), "true");
  EXPECT_EQ(table.at("ui.list"), "[ 1, 2 ]");
  // Keys above the first table header are not loaded.
  EXPECT_FALSE(table.contains("top"));
  // A later equal dotted key replaces the earlier one.
  EXPECT_EQ(table.at("a.b.c"), "second");
  // Six keys in all: plain, with.dot, number, flag and list under ui, plus one a.b.c. Both [a]
  // "b.c" and ["a.b"] c flatten to that one name.
  EXPECT_EQ(table.size(), 6u);
}

TEST(I18nLoadTable, TextThatIsNotTomlGivesAnEmptyTable) {
  // An unclosed header and a string holding the byte 0xFF (not valid UTF-8) each give an empty
  // table, not the part read before the error.
  EXPECT_TRUE(i18n_load_table("[ui\nkey = ").empty());
  EXPECT_TRUE(i18n_load_table("").empty());
  EXPECT_TRUE(i18n_load_table("[ui]\nkey = \"\xFF\"\n").empty());
}

// A translator's slips that the TOML reader must never be given: where it tests a letter
// beyond ASCII for white space, it runs into undefined behaviour instead of an error.
TEST(I18nLoadTable, TextTheReaderCannotSafelyTakeGivesAnEmptyTable) {
  // Where a case holds a good line before the bad one, the empty result shows that the whole text
  // is refused, not loaded up to the bad line.
  const std::pair<const char*, const char*> cases[] = {
      {"non-ASCII bare key", "[ui]\nok = \"fine\"\nvers\u00e3o = \"1.17.2\"\n"},
      {"lone non-ASCII letter", "\xc3\xa9"},
      {"non-ASCII table name", "[se\u00e7\u00e3o]\nok = \"fine\"\n"},
      // Valid TOML, yet the reader tests the first letter after a line-ending backslash.
      {"non-ASCII letter first after a line-ending backslash", "[ui]\nbody = \"\"\"first\\\n  \u00e7\u00e3o\"\"\"\n"},
  };
  for (const auto& [what, text] : cases) EXPECT_TRUE(i18n_load_table(text).empty()) << what;
}

TEST(I18nLoadTable, AKeyNestedTooDeepGivesAnEmptyTable) {
  std::string key;
  // Builds a dotted key 50001 parts deep. Used as a key and as a table header, it must make the
  // whole text, fine line included, load as nothing.
  for (int i = 0; i < 50000; ++i) key += "a.";
  key += "z";
  EXPECT_TRUE(i18n_load_table("[ui]\nok = \"fine\"\n" + key + " = \"deep\"\n").empty());
  EXPECT_TRUE(i18n_load_table("[ui]\nok = \"fine\"\n[" + key + "]\n").empty());
}

TEST(I18nLoadTable, ShippedTextsPassThePreScanAndParseWhole) {
  for (const char* code : {"pt-BR", "en"}) {
    SCOPED_TRACE(code);
    // The texts built into the program must exist for both codes and pass the same pre-scan.
    // Loading each must give one entry per listed key, so the loader drops nothing from the
    // shipped texts.
    const auto bytes = i18n_embedded_text(code);
    ASSERT_TRUE(bytes.has_value());
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    EXPECT_TRUE(safe_for_toml_reader(text));
    EXPECT_EQ(i18n_load_table(text).size(), kAllKeys.size());
  }
}

}  // namespace
}  // namespace gf
