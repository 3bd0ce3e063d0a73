/*
 * Turns manifest text into a FreeManifest in two passes. nlohmann's SAX parser first drives a
 * TreeBuilder, which builds a JsonNode tree that keeps member order and repeated keys but drops
 * what lies inside containers deeper than kDeepestReadContainer. read_manifest then walks that
 * tree. It goes through read_record with a static field table per record type, read_list for
 * arrays of records, and read_string or read_u64 for leaves. The first fault stops the walk, and
 * its text grows with the field and struct it was found in.
 */
#include "source/free_files_manifest.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <functional>
#include <utility>

namespace gf {
namespace {

// A JSON value as the document wrote it: object members keep their order and
// any repeated key, so that a record can tell a key given twice.
struct JsonMember;

// Only unsigned integers and strings keep their value; every other scalar keeps just its kind,
// which is all kind_name needs for a type message.
struct JsonNode {
  enum class Kind { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };
  Kind kind = Kind::Null;
  std::uint64_t unsigned_value = 0;
  std::string text;
  std::vector<JsonNode> items;
  // Not std::pair: a pair may not be named with a type that is still incomplete.
  std::vector<JsonMember> members;
};

struct JsonMember {
  std::string key;
  JsonNode value;
};

// Records reach no deeper than the fields of a part (root, archive list,
// archive, part list, part, field). Containers below that are never read, so
// only their kind is kept, which also keeps a deeply nested extra value from
// building a deep tree.
constexpr std::size_t kDeepestReadContainer = 4;

class TreeBuilder {
 public:
  using json = nlohmann::json;

  bool null() { return add(JsonNode{}); }
  bool boolean(bool) { return add(node(JsonNode::Kind::Boolean)); }
  bool number_integer(json::number_integer_t) { return add(node(JsonNode::Kind::Integer)); }
  bool number_unsigned(json::number_unsigned_t value) {
    auto n = node(JsonNode::Kind::Unsigned);
    n.unsigned_value = value;
    return add(std::move(n));
  }
  bool number_float(json::number_float_t, const json::string_t&) { return add(node(JsonNode::Kind::Float)); }
  bool string(json::string_t& value) {
    auto n = node(JsonNode::Kind::String);
    n.text = std::move(value);
    return add(std::move(n));
  }
  bool binary(json::binary_t&) { return add(node(JsonNode::Kind::Null)); }
  bool start_object(std::size_t) { return open(JsonNode::Kind::Object); }
  // The name waits on the innermost open container until add pairs it with the next value or with
  // a container closed into it.
  bool key(json::string_t& name) {
    if (!stack_.empty()) stack_.back().pending_key = std::move(name);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(JsonNode::Kind::Array); }
  bool end_array() { return close(); }
  // Returning false makes sax_parse stop and return false; the stored text is what
  // parse_free_manifest reports.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    error_ = error.what();
    return false;
  }

  const std::string& error() const { return error_; }
  JsonNode take_root() { return std::move(root_); }

 private:
  struct Frame {
    JsonNode node;
    std::string pending_key;
    // The outermost container has depth 0 and each nested one adds 1.
    std::size_t depth;
  };

  static JsonNode node(JsonNode::Kind kind) {
    JsonNode n;
    n.kind = kind;
    return n;
  }

  // The root object is at depth 0, archives at 1, an archive at 2, parts at 3 and a part at 4. So
  // a part's field values are kept, while an object given as a part field (depth 5) keeps none of
  // its children.
  bool keeps_children() const { return !stack_.empty() && stack_.back().depth <= kDeepestReadContainer; }

  bool add(JsonNode value) {
    // With no open container, the value is the whole document.
    if (stack_.empty()) {
      root_ = std::move(value);
      return true;
    }
    // Children of a container below the limit are dropped, but the container itself still reaches
    // its parent when it closes.
    if (!keeps_children()) return true;
    auto& top = stack_.back();
    if (top.node.kind == JsonNode::Kind::Object) {
      // Arrays never use the pending key; an object member takes it and leaves the frame ready for
      // the next key.
      top.node.members.push_back({std::move(top.pending_key), std::move(value)});
    } else {
      top.node.items.push_back(std::move(value));
    }
    return true;
  }

  bool open(JsonNode::Kind kind) {
    const std::size_t depth = stack_.empty() ? 0 : stack_.back().depth + 1;
    stack_.push_back(Frame{node(kind), {}, depth});
    return true;
  }

  bool close() {
    // The finished container is popped before add, so add places it in its parent or makes it the
    // root.
    JsonNode done = std::move(stack_.back().node);
    stack_.pop_back();
    return add(std::move(done));
  }

  std::vector<Frame> stack_;
  JsonNode root_;
  std::string error_;
};

const char* kind_name(const JsonNode& n) {
  switch (n.kind) {
    case JsonNode::Kind::Null: return "null";
    case JsonNode::Kind::Boolean: return "boolean";
    case JsonNode::Kind::Integer: return "integer";
    // Both integer kinds read alike in messages, so a negative number given for a size reads
    // "invalid type: integer, expected u64".
    case JsonNode::Kind::Unsigned: return "integer";
    case JsonNode::Kind::Float: return "floating point";
    case JsonNode::Kind::String: return "string";
    case JsonNode::Kind::Array: return "sequence";
    case JsonNode::Kind::Object: return "map";
  }
  return "value";
}

std::string invalid_type(const JsonNode& n, std::string_view expected) {
  return "invalid type: " + std::string(kind_name(n)) + ", expected " + std::string(expected);
}

// One key of a record: its name and how its value is read into the record.
// A list of records describes its own faults; other fields name themselves.
template <class Record>
struct Field {
  const char* key;
  std::function<Status(const JsonNode&, Record&)> read;
  // True for a field whose value is a list of records; such a list's errors already name their own
  // field and struct.
  bool holds_records = false;
};

template <class Record>
Result<Record> read_record(const JsonNode& n, std::string_view record, const std::vector<Field<Record>>& fields) {
  const std::string where = " in struct " + std::string(record);
  Record out{};
  auto read_field = [&](const Field<Record>& field, const JsonNode& value) -> Status {
    auto st = field.read(value, out);
    // When a list of records was an array, its error already ends in its own "for field ... in
    // struct ...", so it passes up unwrapped. A part whose size is "7" therefore gives "invalid
    // type: string, expected u64 for field `size` in struct FreePart" all the way to the caller.
    if (!st && !(field.holds_records && value.kind == JsonNode::Kind::Array)) {
      return fail(st.error() + " for field `" + field.key + "`" + where);
    }
    return st;
  };
  if (n.kind == JsonNode::Kind::Array) {
    // The array form must give exactly one value per field, in table order. Two values for
    // FreePart give "invalid length 2, expected struct FreePart with 3 elements".
    if (n.items.size() != fields.size()) {
      return fail("invalid length " + std::to_string(n.items.size()) + ", expected struct " + std::string(record) +
                  " with " + std::to_string(fields.size()) + (fields.size() == 1 ? " element" : " elements"));
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (auto st = read_field(fields[i], n.items[i]); !st) return fail(st.error());
    }
    return out;
  }
  if (n.kind != JsonNode::Kind::Object) return fail(invalid_type(n, "struct " + std::string(record)));
  std::vector<bool> seen(fields.size(), false);
  // Keys that match no field are skipped.
  for (const auto& [key, value] : n.members) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (key != fields[i].key) continue;
      // A repeated key fails even though its first value was already read into out, since out is
      // then discarded.
      if (seen[i]) return fail("duplicate field `" + key + "`" + where);
      seen[i] = true;
      if (auto st = read_field(fields[i], value); !st) return fail(st.error());
    }
  }
  // Missing keys are checked only after every member, so a bad value is reported before a missing
  // one.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!seen[i]) return fail("missing field `" + std::string(fields[i].key) + "`" + where);
  }
  return out;
}

Status read_string(const JsonNode& n, std::string& out) {
  if (n.kind != JsonNode::Kind::String) return fail(invalid_type(n, "a string"));
  out = n.text;
  return {};
}

Status read_u64(const JsonNode& n, std::uint64_t& out) {
  // nlohmann reports non-negative integers that fit 64 bits as unsigned, so negative integers and
  // floating-point numbers are refused here.
  if (n.kind != JsonNode::Kind::Unsigned) return fail(invalid_type(n, "u64"));
  out = n.unsigned_value;
  return {};
}

template <class Item>
Status read_list(const JsonNode& n, std::vector<Item>& out, const std::function<Result<Item>(const JsonNode&)>& item) {
  if (n.kind != JsonNode::Kind::Array) return fail(invalid_type(n, "a sequence"));
  // Existing items are replaced; on a failure out keeps the items read so far, but the enclosing
  // record is discarded.
  out.clear();
  for (const auto& element : n.items) {
    auto read = item(element);
    if (!read) return fail(std::move(read).error());
    out.push_back(std::move(*read));
  }
  return {};
}

Result<FreePart> read_part(const JsonNode& n) {
  // The table order is also the order of the array form: url, size, sha256.
  static const std::vector<Field<FreePart>> fields = {
      {"url", [](const JsonNode& v, FreePart& p) { return read_string(v, p.url); }},
      {"size", [](const JsonNode& v, FreePart& p) { return read_u64(v, p.size); }},
      {"sha256", [](const JsonNode& v, FreePart& p) { return read_string(v, p.sha256); }},
  };
  return read_record(n, "FreePart", fields);
}

Result<FreeArchive> read_archive(const JsonNode& n) {
  // Array form order: name, parts, sha256, size.
  static const std::vector<Field<FreeArchive>> fields = {
      {"name", [](const JsonNode& v, FreeArchive& a) { return read_string(v, a.name); }},
      {"parts", [](const JsonNode& v, FreeArchive& a) { return read_list<FreePart>(v, a.parts, read_part); }, true},
      {"sha256", [](const JsonNode& v, FreeArchive& a) { return read_string(v, a.sha256); }},
      {"size", [](const JsonNode& v, FreeArchive& a) { return read_u64(v, a.size); }},
  };
  return read_record(n, "FreeArchive", fields);
}

Result<FreeManifest> read_manifest(const JsonNode& n) {
  static const std::vector<Field<FreeManifest>> fields = {
      {"archives",
       [](const JsonNode& v, FreeManifest& m) { return read_list<FreeArchive>(v, m.archives, read_archive); },
       true},
  };
  return read_record(n, "FreeManifest", fields);
}

}  // namespace

Result<FreeManifest> parse_free_manifest(std::string_view text) {
  TreeBuilder builder;
  try {
    // sax_parse reads the whole text as one document and returns false on the first syntax fault.
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder)) {
      return fail(builder.error().empty() ? std::string("unreadable JSON") : builder.error());
    }
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return read_manifest(builder.take_root());
}

}  // namespace gf
