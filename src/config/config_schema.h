#pragma once
// The settings fields as data: each key with how its TOML value is read into
// the record and how the record's value is written back. Reading and writing
// walk the same tables, so the key order and the rules cannot drift apart.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <toml++/toml.h>

#include "common/result.h"
#include "config/config.h"

namespace gf::config_detail {

template <class Record>
struct Field {
  std::string_view key;
  // False when the value is of the wrong kind (the whole file is then void).
  bool (*read)(const toml::node& value, Record& into);
  // The value as document text, or absent to leave the key out; null for the
  // two tables, which the document writes as sections of their own.
  Result<std::optional<std::string>> (*write)(const Record& from);
};

std::span<const Field<Config>> config_fields();
std::span<const Field<Tweaks>> tweak_fields();
std::span<const Field<ServerPatch>> server_patch_fields();

// Reads a table of keys (absent ones keep their value in `into`, unknown ones
// are ignored) or, when `value` is an array, the fields in order.
template <class Record>
bool read_record(const toml::node& value, std::span<const Field<Record>> fields, Record& into, bool array_allowed);

// The shortest decimal that reads back as `value`, in plain notation with
// ".0" when integral.
std::string format_float(double value);

}  // namespace gf::config_detail
