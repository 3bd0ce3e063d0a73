/*
 * Describes the three settings records as tables of fields, each pairing a TOML key with a reader
 * that checks the value's kind and stores it, and a writer that renders it as TOML text.
 * Member-pointer templates stamp out the readers and writers for text, flag and real members.
 * Source mode, sound channels, selected files and the nested records have hand-written ones.
 * read_record walks a field table over a TOML table or, where allowed, an array.
 */
#include "config/config_schema.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>

#include "common/text.h"

namespace gf::config_detail {
namespace {

// Recovers the record type from a pointer to member, so &Config::language yields Config and each
// helper takes only the member as its template argument.
template <class>
struct MemberOf;
template <class R, class M>
struct MemberOf<M R::*> {
  using Record = R;
};
template <auto Member>
using RecordOf = typename MemberOf<decltype(Member)>::Record;

using ValueText = Result<std::optional<std::string>>;

// The nearest single-precision value. A plain cast is undefined for doubles
// beyond the float range, so those are rounded here as IEEE rounding would.
float nearest_float(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  // Only finite values beyond the float range come here; NaN, infinities and in-range values go
  // through the cast.
  if (std::isfinite(value) && std::fabs(value) > kMax) {
    // Half an ulp of the largest float: from there on the nearest is infinity.
    const double overflow_at = kMax + std::ldexp(1.0, 103);
    // Values from the largest float up to the midpoint round down to it, and from there on to
    // infinity, with the sign restored afterwards, so -1e39 gives negative infinity.
    const float magnitude = std::fabs(value) >= overflow_at ? std::numeric_limits<float>::infinity()
                                                            : std::numeric_limits<float>::max();
    return std::signbit(value) ? -magnitude : magnitude;
  }
  return static_cast<float>(value);
}

// TOML floats and integers are both accepted, so fov = 90 reads as 90.0f; any other kind gives
// nothing and the read fails.
std::optional<float> float_of(const toml::node& value) {
  if (auto f = value.as_floating_point()) return nearest_float(f->get());
  if (auto i = value.as_integer()) return static_cast<float>(i->get());
  return std::nullopt;
}

// Invalid UTF-8 fails before any formatting, and the message shows the text made readable.
ValueText quoted(const std::string& text) {
  // TOML documents are UTF-8; the writer would turn stray bytes into other
  // characters, so such a text could never read back as itself.
  if (!is_valid_utf8(text)) return fail("text is not valid UTF-8: " + lossy_utf8(text));
  std::ostringstream out;
  out << toml::toml_formatter(toml::value<std::string>(text), toml::format_flags::allow_unicode_strings);
  return out.str();
}

template <auto Member>
bool read_text(const toml::node& value, RecordOf<Member>& into) {
  auto s = value.as_string();
  if (!s) return false;
  into.*Member = s->get();
  return true;
}
template <auto Member>
ValueText write_text(const RecordOf<Member>& from) {
  return quoted(from.*Member);
}

template <auto Member>
bool read_bool(const toml::node& value, RecordOf<Member>& into) {
  auto b = value.as_boolean();
  if (!b) return false;
  into.*Member = b->get();
  return true;
}
template <auto Member>
ValueText write_bool(const RecordOf<Member>& from) {
  return std::string(from.*Member ? "true" : "false");
}

template <auto Member>
bool read_float(const toml::node& value, RecordOf<Member>& into) {
  auto f = float_of(value);
  if (!f) return false;
  into.*Member = *f;
  return true;
}
// The member is an optional float: an unset one gives an empty optional, so the key is left out,
// and a set one gives plain notation such as 90.0.
template <auto Member>
ValueText write_float(const RecordOf<Member>& from) {
  const std::optional<float> value = from.*Member;
  if (!value) return std::optional<std::string>{};
  return format_float(*value);
}

// Values outside the 32-bit signed range, such as 3000000000, are refused rather than narrowed,
// and the record keeps its earlier value.
bool read_soundchannels(const toml::node& value, Tweaks& into) {
  auto i = value.as_integer();
  if (!i) return false;
  const std::int64_t v = i->get();
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return false;
  into.soundchannels = static_cast<std::int32_t>(v);
  return true;
}
ValueText write_soundchannels(const Tweaks& from) { return std::to_string(from.soundchannels); }

// The list is built aside and assigned only when every element is a string, so one bad element
// leaves the old list in place.
bool read_selected_files(const toml::node& value, Config& into) {
  auto array = value.as_array();
  if (!array) return false;
  std::vector<std::string> names;
  for (const auto& element : *array) {
    auto s = element.as_string();
    if (!s) return false;
    names.push_back(s->get());
  }
  into.selected_files = std::move(names);
  return true;
}
// Writes an inline array such as ["a", "b"] and returns the error of the first name that cannot be
// quoted.
ValueText write_selected_files(const Config& from) {
  std::string out = "[";
  for (std::size_t i = 0; i < from.selected_files.size(); ++i) {
    auto text = quoted(from.selected_files[i]);
    if (!text) return text;
    if (i > 0) out += ", ";
    out += **text;
  }
  out += "]";
  return out;
}

// One name list serves both directions, and the names are matched exactly and case-sensitively, so
// a written mode always reads back.
constexpr std::array<std::pair<std::string_view, SourceMode>, 3> kSourceModes = {{
    {"Local", SourceMode::Local},
    {"Remote", SourceMode::Remote},
    {"Build", SourceMode::Build},
}};

std::optional<SourceMode> source_mode_named(std::string_view name) {
  for (const auto& [text, mode] : kSourceModes)
    if (text == name) return mode;
  return std::nullopt;
}

bool is_empty_container(const toml::node& value) {
  if (auto t = value.as_table()) return t->empty();
  if (auto a = value.as_array()) return a->empty();
  return false;
}

// Either the name as a string, or a table whose single key is the name and
// whose value is an empty table or array.
bool read_source_mode(const toml::node& value, Config& into) {
  std::optional<SourceMode> mode;
  if (auto s = value.as_string()) {
    mode = source_mode_named(s->get());
  } else if (auto t = value.as_table(); t && t->size() == 1) {
    for (auto&& [key, entry] : *t)
      if (is_empty_container(entry)) mode = source_mode_named(key.str());
  }
  if (!mode) return false;
  into.source_mode = *mode;
  return true;
}
ValueText write_source_mode(const Config& from) {
  for (const auto& [text, mode] : kSourceModes)
    if (mode == from.source_mode) return quoted(std::string(text));
  return fail("unknown source mode");
}

// The nested records may be a table of keys or an array of values in field order, which is why
// arrays are allowed here.
bool read_tweaks(const toml::node& value, Config& into) {
  return read_record(value, tweak_fields(), into.vanilla_tweaks, true);
}
bool read_server_patch(const toml::node& value, Config& into) {
  return read_record(value, server_patch_fields(), into.server_patch, true);
}

template <auto Member>
constexpr Field<RecordOf<Member>> text(std::string_view key) {
  return {key, read_text<Member>, write_text<Member>};
}
template <auto Member>
constexpr Field<RecordOf<Member>> flag(std::string_view key) {
  return {key, read_bool<Member>, write_bool<Member>};
}
template <auto Member>
constexpr Field<RecordOf<Member>> real(std::string_view key) {
  return {key, read_float<Member>, write_float<Member>};
}

// Array order is the key order the writer emits. The declared size must equal the entry count,
// because missing entries would be fields with an empty key and null functions.
const std::array<Field<Config>, 12> kConfigFields = {{
    {"source_mode", read_source_mode, write_source_mode},
    text<&Config::local_source_dir>("local_source_dir"),
    text<&Config::remote_base_url>("remote_base_url"),
    text<&Config::free_files_manifest_url>("free_files_manifest_url"),
    text<&Config::language>("language"),
    flag<&Config::disclaimer_accepted>("disclaimer_accepted"),
    text<&Config::game_path>("game_path"),
    text<&Config::version>("version"),
    {"selected_files", read_selected_files, write_selected_files},
    text<&Config::client_335_path>("client_335_path"),
    {"vanilla_tweaks", read_tweaks, nullptr},
    {"server_patch", read_server_patch, nullptr},
}};

// This order also gives the array form its meaning: the first element is enabled, the second is
// fov, and so on.
const std::array<Field<Tweaks>, 16> kTweakFields = {{
    flag<&Tweaks::enabled>("enabled"),
    real<&Tweaks::fov>("fov"),
    real<&Tweaks::farclip>("farclip"),
    real<&Tweaks::frilldistance>("frilldistance"),
    real<&Tweaks::nameplatedistance>("nameplatedistance"),
    {"soundchannels", read_soundchannels, write_soundchannels},
    real<&Tweaks::maxcameradistance>("maxcameradistance"),
    flag<&Tweaks::no_fov>("no_fov"),
    flag<&Tweaks::no_farclip>("no_farclip"),
    flag<&Tweaks::no_frilldistance>("no_frilldistance"),
    flag<&Tweaks::no_sound_in_background>("no_sound_in_background"),
    flag<&Tweaks::no_quickloot>("no_quickloot"),
    flag<&Tweaks::no_nameplatedistance>("no_nameplatedistance"),
    flag<&Tweaks::no_soundchannels>("no_soundchannels"),
    flag<&Tweaks::no_largeaddressaware>("no_largeaddressaware"),
    flag<&Tweaks::no_cameraskipfix>("no_cameraskipfix"),
}};

const std::array<Field<ServerPatch>, 1> kServerPatchFields = {{
    flag<&ServerPatch::enabled>("enabled"),
}};

}  // namespace

std::span<const Field<Config>> config_fields() { return kConfigFields; }
std::span<const Field<Tweaks>> tweak_fields() { return kTweakFields; }
std::span<const Field<ServerPatch>> server_patch_fields() { return kServerPatchFields; }

template <class Record>
bool read_record(const toml::node& value, std::span<const Field<Record>> fields, Record& into, bool array_allowed) {
  // Each field's key is looked up, so unknown keys are skipped and absent ones leave the record
  // unchanged.
  if (auto table = value.as_table()) {
    for (const auto& field : fields) {
      const toml::node* entry = table->get(field.key);
      if (entry && !field.read(*entry, into)) return false;
    }
    return true;
  }
  if (auto array = value.as_array(); array && array_allowed) {
    // Elements beyond the last field are ignored; fields beyond the array keep their values.
    const std::size_t n = std::min(array->size(), fields.size());
    // The first failing field stops the read, and fields read before it stay changed in into.
    for (std::size_t i = 0; i < n; ++i)
      if (!fields[i].read(*array->get(i), into)) return false;
    return true;
  }
  return false;
}

// The template is defined only in this file, so these instantiations are what other files link
// against.
template bool read_record<Config>(const toml::node&, std::span<const Field<Config>>, Config&, bool);
template bool read_record<Tweaks>(const toml::node&, std::span<const Field<Tweaks>>, Tweaks&, bool);
template bool read_record<ServerPatch>(const toml::node&, std::span<const Field<ServerPatch>>, ServerPatch&, bool);

std::string format_float(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Plain notation of a double needs at most 309 integral and 767 fractional digits.
  char buf[1100];
  // Fixed format without a precision gives the shortest round-trip digits, so 0.5 stays 0.5, while
  // 90 becomes "90" and then gets ".0".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string out(buf, ec == std::errc{} ? end : buf);
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

}  // namespace gf::config_detail
