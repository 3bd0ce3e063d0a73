/*
 * Builds the translation tables once. Each embedded language text is checked, parsed with toml++
 * and flattened into dotted keys. The results live in a function-local static that ui_tables
 * returns after making sure the one-time build has run.
 */
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <sstream>

#include <toml++/toml.h>

#include "common/toml_prescan.h"
#include "i18n/i18n.h"
#include "i18n/i18n_embedded.h"

namespace gf {
namespace {

std::string value_text(const toml::node& node) {
  if (const auto* text = node.as_string()) return text->get();
  std::ostringstream out;
  // Non-string values go through toml++'s stream output, so count = 3 yields "3".
  node.visit([&](const auto& value) { out << value; });
  return out.str();
}

std::string_view embedded_text(std::string_view code) {
  const auto bytes = i18n_embedded_text(code);
  if (!bytes) return {};
  return {reinterpret_cast<const char*>(bytes->data()), bytes->size()};
}

I18nTables& tables_storage() {
  static I18nTables tables;
  return tables;
}

}  // namespace

I18nTable i18n_load_table(std::string_view toml_text) {
  I18nTable table;
  // A text the reader cannot safely take counts as one that does not parse.
  if (!safe_for_toml_reader(toml_text)) return table;
  toml::table document;
  try {
    // A parse error arrives as an exception and yields an empty table.
    document = toml::parse(toml_text);
  } catch (const std::exception&) {
    return table;
  }
  for (const auto& [section, node] : document) {
    const auto* entries = node.as_table();
    if (!entries) continue;
    for (const auto& [key, value] : *entries) {
      table.insert_or_assign(std::string(section.str()) + "." + std::string(key.str()), value_text(value));
    }
  }
  return table;
}

void init_ui_tables() {
  static std::once_flag once;
  // The static tables are written only inside this call, so readers after it need no lock.
  std::call_once(once, [] {
    I18nTables& tables = tables_storage();
    tables.emplace("pt-BR", i18n_load_table(embedded_text("pt-BR")));
    tables.emplace("en", i18n_load_table(embedded_text("en")));
  });
}

const I18nTables& ui_tables() {
  init_ui_tables();
  return tables_storage();
}

}  // namespace gf
