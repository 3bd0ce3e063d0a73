/*
 * Turns settings into TOML text and back. parse_config screens the text with safe_for_toml_reader,
 * parses it, and fills a copy of the defaults through the field tables, so any key the text lacks
 * keeps its default. config_document writes the top-level fields first, then the [vanilla_tweaks]
 * and [server_patch] sections, each from its own table. load_config_from and save_config_to add
 * the file reading and writing, and load_config and save_config use config_path.
 */
#include <exception>

#include "common/text.h"
#include "common/toml_prescan.h"
#include "config/config.h"
#include "config/config_schema.h"
#include "config/settings_file_io.h"

namespace gf {
namespace {

// A field with no writer is skipped. A writer error fails the whole document, prefixed with the
// field's key, and an absent value leaves the line out.
template <class Record>
Status append_lines(std::string& doc, std::span<const config_detail::Field<Record>> fields, const Record& record) {
  for (const auto& field : fields) {
    if (!field.write) continue;
    auto value = field.write(record);
    if (!value) return fail(std::string(field.key) + ": " + value.error());
    if (!*value) continue;
    doc.append(field.key).append(" = ").append(**value).append("\n");
  }
  return {};
}

}  // namespace

std::optional<Config> parse_config(std::string_view text) {
  // The reader's own error texts are never shown: any failure means defaults.
  if (!safe_for_toml_reader(text)) return std::nullopt;
  try {
    toml::table document = toml::parse(text);
    Config config = Config::defaults();
    // When read_record rejects the document, no settings are returned, not a partial record.
    if (!config_detail::read_record(document, config_detail::config_fields(), config, false)) return std::nullopt;
    return config;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

Result<std::string> config_document(const Config& config) {
  try {
    std::string doc;
    if (auto s = append_lines(doc, config_detail::config_fields(), config); !s) return fail(s.error());
    doc += "\n[vanilla_tweaks]\n";
    if (auto s = append_lines(doc, config_detail::tweak_fields(), config.vanilla_tweaks); !s)
      return fail("vanilla_tweaks." + s.error());
    doc += "\n[server_patch]\n";
    if (auto s = append_lines(doc, config_detail::server_patch_fields(), config.server_patch); !s)
      return fail("server_patch." + s.error());
    return doc;
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

Config load_config_from(const std::filesystem::path& file) {
  auto text = config_detail::read_settings_file(file);
  // A missing, unreadable or non-UTF-8 file, and any text that does not parse, all yield the
  // defaults rather than an error.
  if (!text || !is_valid_utf8(*text)) return Config::defaults();
  auto config = parse_config(*text);
  return config ? *config : Config::defaults();
}

Status save_config_to(const Config& config, const std::filesystem::path& file) {
  auto doc = config_document(config);
  if (!doc) return fail(doc.error());
  // Through a temporary file where it can be: a crash in mid-write must not leave a
  // truncated settings file, which the next start would discard whole.
  return config_detail::write_settings_file(file, *doc);
}

Config load_config() { return load_config_from(config_path()); }

Status save_config(const Config& config) { return save_config_to(config, config_path()); }

}  // namespace gf
