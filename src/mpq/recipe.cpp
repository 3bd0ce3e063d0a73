/*
 * Turns recipe text into a Recipe. The text is cut into lines, and blank and '#' lines are
 * skipped. "# meta" lines fill the archive-wide RecipeMeta, and every other line becomes one
 * RecipeRow. Numbers go through parse_unsigned, which accepts a field only when all of it parses,
 * and each failure names the 1-based line and the field through recipe_field_error. The first
 * failing line ends the parse. The source-column helpers at the end only split text by prefix and
 * ':', and their views point into the text they were given.
 */
#include "mpq/recipe.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "common/text.h"

namespace gf {
namespace {

// Removes every leading "0x", so "0x1F" and "1F" both reach the base-16 parse as "1F".
std::string_view strip_hex_prefixes(std::string_view text) {
  while (text.starts_with("0x")) text.remove_prefix(2);
  return text;
}

// An optional '+', then one or more digits of the base, and the value fits T.
template <class T>
std::optional<T> parse_unsigned(std::string_view text, int base) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  T value = 0;
  // A value too big for T, such as "65536" for a 16-bit field, comes back as result_out_of_range
  // and is refused like bad digits.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // from_chars accepts neither signs nor prefixes here, so whatever it stops at is invalid.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

template <class T>
std::optional<T> parse_decimal(std::string_view text) {
  return parse_unsigned<T>(text, 10);
}

template <class T>
std::optional<T> parse_hex(std::string_view text) {
  return parse_unsigned<T>(strip_hex_prefixes(text), 16);
}

// Always yields at least one piece: "a\t\tb" gives "a", "" and "b", an empty text gives one empty
// piece, and a trailing separator gives an empty last piece.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// Lines end at "\n" (a "\r" before it belongs to the line end); a non-empty rest after the
// last "\n" is one more line and keeps any "\r".
std::vector<std::string_view> split_lines(std::string_view text) {
  // Empty lines stay in the list, so each entry's index is its 0-based line number, which the
  // messages print as index + 1; an empty text yields no lines at all.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t at = text.find('\n', start);
    if (at == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, at - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = at + 1;
  }
  return lines;
}

// On failure the field keeps its old value, and the error names the line and `key`.
template <class T>
Status store(std::optional<T> parsed, T& field, std::size_t line_index, std::string_view key) {
  if (!parsed) return fail(recipe_field_error(line_index, key));
  field = *parsed;
  return {};
}

// Keys other than these six are ignored without error; a later "# meta" line that repeats a key
// overwrites the earlier value.
Status parse_meta_value(RecipeMeta& meta, std::string_view key, std::string_view value, std::size_t line_index) {
  if (key == "fmt") return store(parse_decimal<std::uint16_t>(value), meta.fmt, line_index, key);
  if (key == "bshift") return store(parse_decimal<std::uint16_t>(value), meta.bshift, line_index, key);
  if (key == "htc") return store(parse_decimal<std::uint32_t>(value), meta.htc, line_index, key);
  if (key == "locale") return store(parse_hex<std::uint32_t>(value), meta.locale, line_index, key);
  if (key == "freeplatform") return store(parse_hex<std::uint16_t>(value), meta.freeplatform, line_index, key);
  // Empty items are skipped, so "3,,7," gives slots 3 and 7 and an empty value gives an empty
  // list; the new list replaces any earlier one instead of extending it.
  if (key == "deleted") {
    std::vector<std::uint16_t> slots;
    for (const std::string_view item : split(value, ',')) {
      if (item.empty()) continue;
      const auto slot = parse_decimal<std::uint16_t>(item);
      if (!slot) return fail(recipe_field_error(line_index, key));
      slots.push_back(*slot);
    }
    meta.deleted = std::move(slots);
  }
  return {};
}

// `rest` follows "# meta", so "# meta\tfmt=1\tbshift=4" gives the pieces "", "fmt=1" and
// "bshift=4", and the first is skipped for lacking '='. Only the value is trimmed, so a key with
// spaces around it matches none of the known keys.
Status parse_meta_line(RecipeMeta& meta, std::string_view rest, std::size_t line_index) {
  for (const std::string_view piece : split(rest, '\t')) {
    const std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = piece.substr(0, equals);
    const std::string_view value = trim_unicode_space(piece.substr(equals + 1));
    if (auto stored = parse_meta_value(meta, key, value, line_index); !stored) return stored;
  }
  return {};
}

Result<RecipeRow> parse_row(std::string_view line, std::size_t line_index) {
  const std::vector<std::string_view> columns = split(line, '\t');
  if (columns.size() < 7) return fail("line " + std::to_string(line_index + 1) + ": expected 7 tab-separated columns");
  // Columns in order: block index (decimal), flags (hex), unpacked and packed size (decimal),
  // style, source and name. None are trimmed, so a space inside a number column fails it. Columns
  // after the eighth are ignored.
  RecipeRow row;
  if (auto s = store(parse_decimal<std::uint64_t>(columns[0]), row.block_index, line_index, "block index"); !s)
    return fail(s.error());
  if (auto s = store(parse_hex<std::uint32_t>(columns[1]), row.flags, line_index, "flags"); !s) return fail(s.error());
  if (auto s = store(parse_decimal<std::uint64_t>(columns[2]), row.unpacked_size, line_index, "unpacked size"); !s)
    return fail(s.error());
  if (auto s = store(parse_decimal<std::uint64_t>(columns[3]), row.packed_size, line_index, "packed size"); !s)
    return fail(s.error());
  const auto style = parse_compression_style(columns[4]);
  if (!style) return fail("line " + std::to_string(line_index + 1) + ": " + style.error());
  row.compression = *style;
  row.source = std::string(columns[5]);
  row.name = std::string(columns[6]);
  // A missing or blank eighth column leaves platform absent; otherwise it must parse as 16-bit
  // hex.
  if (columns.size() >= 8 && !is_unicode_blank(columns[7])) {
    const auto platform = parse_hex<std::uint16_t>(columns[7]);
    if (!platform) return fail(recipe_field_error(line_index, "platform"));
    row.platform = *platform;
  }
  return row;
}

}  // namespace

Result<CompressionStyle> parse_compression_style(std::string_view text) {
  if (text == "z6") return CompressionStyle::Z6;
  if (text == "zlib1") return CompressionStyle::Zlib1;
  if (text == "miniz9") return CompressionStyle::Miniz9;
  if (text == "raw" || text == "none") return CompressionStyle::Raw;
  return fail("unknown compression style: " + std::string(text));
}

std::string recipe_field_error(std::size_t line_index, std::string_view field) {
  return "line " + std::to_string(line_index + 1) + ": invalid " + std::string(field);
}

std::string recipe_meta_summary(const RecipeMeta& meta) {
  char locale[16];
  std::snprintf(locale, sizeof locale, "0x%08x", static_cast<unsigned>(meta.locale));
  return "fmt=" + std::to_string(meta.fmt) + " bshift=" + std::to_string(meta.bshift) +
         " htc=" + std::to_string(meta.htc) + " locale=" + locale;
}

Result<Recipe> parse_recipe(std::string_view text) {
  Recipe recipe;
  const std::vector<std::string_view> lines = split_lines(text);
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::string_view line = lines[index];
    if (is_unicode_blank(line)) continue;
    // Tested before the general '#' check below, which would otherwise skip meta lines as
    // comments; substr(6) drops the six characters of "# meta".
    if (line.starts_with("# meta")) {
      if (auto parsed = parse_meta_line(recipe.meta, line.substr(6), index); !parsed) return fail(parsed.error());
      continue;
    }
    if (line.starts_with('#')) continue;
    auto row = parse_row(line, index);
    if (!row) return fail(row.error());
    recipe.rows.push_back(std::move(*row));
  }
  return recipe;
}

std::string with_forward_slashes(std::string_view path) {
  std::string out(path);
  std::ranges::replace(out, '\\', '/');
  return out;
}

// "tree:a\b" gives tree "tree" and path "a/b"; "a\b" gives no tree and "a/b". The tree view points
// into `text`, while the path is a new string.
FreeSourcePath split_free_source(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return {std::nullopt, with_forward_slashes(text)};
  return {text.substr(0, colon), with_forward_slashes(text.substr(colon + 1))};
}

// Prefixes match case-sensitively and only at the start. For any other column, kind stays Unknown,
// rest is the whole column, and free and wotlk keep their defaults.
BlockSource parse_block_source(std::string_view column) {
  BlockSource source;
  source.rest = column;
  if (column.starts_with("free:")) {
    source.kind = BlockSourceKind::Free;
    source.rest = column.substr(5);
    source.free = split_free_source(source.rest);
  } else if (column.starts_with("wotlk:")) {
    source.kind = BlockSourceKind::Wotlk;
    source.rest = column.substr(6);
    // The path may hold further ':'; only the first one ends the archive.
    if (const auto colon = source.rest.find(':'); colon != std::string_view::npos)
      source.wotlk = WotlkSourcePath{source.rest.substr(0, colon), source.rest.substr(colon + 1)};
  } else if (column.starts_with("internal:")) {
    source.kind = BlockSourceKind::Internal;
    source.rest = column.substr(9);
  }
  return source;
}

}  // namespace gf
