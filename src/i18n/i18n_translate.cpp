/*
 * Looks a key up in the requested language, then in English, then falls back to the key itself,
 * and fills placeholders one argument at a time.
 */
#include "i18n/i18n.h"

namespace gf {
namespace {

const std::string* find_text(const I18nTables& tables, std::string_view lang, std::string_view key) {
  const auto table = tables.find(lang);
  if (table == tables.end()) return nullptr;
  const auto entry = table->second.find(key);
  return entry == table->second.end() ? nullptr : &entry->second;
}

// Replaces every "{name}" left to right; the inserted values are not searched again.
std::string fill(const std::string& text, const I18nArg& arg) {
  const std::string placeholder = "{" + std::string(arg.name) + "}";
  std::string out;
  std::size_t from = 0;
  // With the text "{f} and {f}" and f = x, both are replaced, giving "x and x"; a value that
  // itself holds "{f}" stays as inserted.
  for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, from)) {
    out.append(text, from, at - from).append(arg.value);
    from = at + placeholder.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

}  // namespace

std::string i18n_translate(std::string_view lang, std::string_view key, std::initializer_list<I18nArg> args) {
  const I18nTables& tables = ui_tables();
  const std::string* found = find_text(tables, lang, key);
  if (!found) found = find_text(tables, "en", key);
  std::string text = found ? *found : std::string(key);
  // Each argument sees the text left by the earlier ones, so a value holding "{b}" is filled by a
  // later b.
  for (const I18nArg& arg : args) text = fill(text, arg);
  return text;
}

}  // namespace gf
