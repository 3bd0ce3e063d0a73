#pragma once
// The window's translation tables: every text it shows, by language code and
// dotted key ("ui.tab.install"), with named placeholders such as "{file}".
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

namespace gf {

// Dotted key -> text.
using I18nTable = std::map<std::string, std::string, std::less<>>;
// Language code ("pt-BR", "en") -> its table.
using I18nTables = std::map<std::string, I18nTable, std::less<>>;

// One placeholder's name (without braces) and the text that replaces it.
struct I18nArg {
  std::string_view name;
  std::string_view value;
};

// Builds the tables from the two embedded texts; only the first call does
// anything, and concurrent callers wait for it.
void init_ui_tables();

// The tables, built on first use; they never change afterwards.
const I18nTables& ui_tables();

// Flattens one TOML text: every entry of every top-level table becomes
// "table.key". Strings are taken as they are, other values as TOML text;
// top-level entries outside a table are left out. A text that is not valid
// TOML, or that the TOML reader cannot safely be given (common/toml_prescan.h),
// gives an empty table.
I18nTable i18n_load_table(std::string_view toml_text);

// The text of `key` in language `lang`, else in English, else the key itself,
// with each argument's "{name}" replaced by its value, the arguments applied
// one after the other in the order given.
std::string i18n_translate(std::string_view lang, std::string_view key, std::initializer_list<I18nArg> args = {});

}  // namespace gf
