#include "common/toml_prescan.h"

#include <cstddef>
#include <vector>

namespace gf {
namespace {

bool non_ascii(char c) { return static_cast<unsigned char>(c) > 0x7F; }
bool blank(char c) { return c == ' ' || c == '\t'; }
bool white_space(char c) { return blank(c) || c == '\r' || c == '\n'; }
bool bare_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}
// Where the reader ends a number, a boolean, a date or any other unquoted value. Until one of
// these it reads on letter by letter, through quotes and brackets too ("0$[['ç").
bool value_terminator(char c) {
  return white_space(c) || c == ']' || c == '}' || c == ',' || c == '#';
}

// Follows the document's structure far enough to know where a quote opens a string (at the
// start of a key segment or of a value, nowhere else) and how deep the tables and arrays nest.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  // True at the first place the reader must not be given (see the header).
  bool finds_trouble() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (blank(c)) {
        ++at_;
      } else if (c == '#') {
        skip_comment();
      } else if (c == '\r' || c == '\n') {
        ++at_;
        end_line();
      } else if (non_ascii(c)) {
        return true;
      } else if (step(c)) {
        return true;
      }
    }
    return false;
  }

 private:
  enum class Expect { Key, KeyGiven, Value, AfterValue };
  enum class Open { TableName, Array, InlineTable };
  // Something open on the current line, and the nesting at the point where it opened.
  struct Level {
    Open what;
    std::size_t depth;
  };

  bool step(char c) {
    switch (expect_) {
      case Expect::Key: return step_in_key(c);
      case Expect::KeyGiven: return step_after_key(c);
      case Expect::Value: return step_in_value(c);
      case Expect::AfterValue: return step_after_value(c);
    }
    return false;
  }

  bool inside(Open what) const { return !open_.empty() && open_.back().what == what; }

  // One level deeper (a key segment, or the elements of an array); true beyond the cap.
  bool descend() { return ++depth_ > kMaxTomlNesting; }

  void end_line() {
    // Arrays may span lines; anything else open at a line end is an error the reader reports.
    if (inside(Open::Array)) {
      if (expect_ == Expect::AfterValue) return;
      expect_ = Expect::Value;
      return;
    }
    open_.clear();
    expect_ = Expect::Key;
    depth_ = header_depth_;  // the keys below a table header nest inside it
  }

  void close(Open what) {
    if (inside(what)) {
      if (what == Open::TableName) {
        header_depth_ = depth_;
      } else {
        depth_ = open_.back().depth;
      }
      open_.pop_back();
    }
    expect_ = what == Open::TableName ? Expect::KeyGiven : Expect::AfterValue;
  }

  // A key segment, or what may follow one: ".", "=", or "]" after a table name.
  bool step_in_key(char c) {
    if (c == '"' || c == '\'') {
      if (descend() || string_holds_non_ascii_escape(c)) return true;
      expect_ = Expect::KeyGiven;
    } else if (bare_key_char(c)) {
      if (descend()) return true;
      while (at_ < text_.size() && bare_key_char(text_[at_])) ++at_;
      expect_ = Expect::KeyGiven;
    } else {
      return step_after_key(c);
    }
    return false;
  }

  bool step_after_key(char c) {
    ++at_;
    if (c == '.') {
      expect_ = Expect::Key;
    } else if (c == '=') {
      expect_ = Expect::Value;
    } else if (c == '[' && open_.empty()) {
      open_.push_back({Open::TableName, 0});
      expect_ = Expect::Key;
      depth_ = 0;  // a table header names its table from the root
    } else if (c == '[' && inside(Open::TableName)) {
      expect_ = Expect::Key;  // the second bracket of "[[name]]"
    } else if (c == ']') {
      close(Open::TableName);
    } else if (c == '}') {
      close(Open::InlineTable);  // "{}" or a trailing comma
    } else {
      expect_ = Expect::KeyGiven;  // an error the reader stops at; later letters are still checked
    }
    return false;
  }

  bool step_in_value(char c) {
    if (c == '"' || c == '\'') {
      if (string_holds_non_ascii_escape(c)) return true;
      expect_ = Expect::AfterValue;
      return false;
    }
    if (c == '[') {
      ++at_;
      open_.push_back({Open::Array, depth_});
      expect_ = Expect::Value;
      return descend();
    }
    if (c == '{') {
      ++at_;
      open_.push_back({Open::InlineTable, depth_});
      expect_ = Expect::Key;  // its keys count their own segments
      return false;
    }
    if (c == ']' || c == '}' || c == ',') return step_after_value(c);
    for (; at_ < text_.size() && !value_terminator(text_[at_]); ++at_) {
      if (non_ascii(text_[at_])) return true;
    }
    expect_ = Expect::AfterValue;
    return false;
  }

  bool step_after_value(char c) {
    ++at_;
    if (c == ',') {
      // The next entry or element starts again at the level of its inline table or array.
      if (inside(Open::InlineTable)) {
        expect_ = Expect::Key;
        depth_ = open_.back().depth;
      } else {
        expect_ = Expect::Value;
        if (inside(Open::Array)) depth_ = open_.back().depth + 1;
      }
    } else if (c == ']') {
      close(Open::Array);
    } else if (c == '}') {
      close(Open::InlineTable);
    }
    // Anything else is an error the reader stops at; later letters are still checked.
    return false;
  }

  bool starts_with(std::string_view s) const { return text_.substr(at_).starts_with(s); }
  bool at_non_ascii() const { return at_ < text_.size() && non_ascii(text_[at_]); }

  void skip_comment() {
    const auto end = text_.find('\n', at_);
    at_ = end == std::string_view::npos ? text_.size() : end;
  }

  // Steps over one string. Basic strings ("...", """...""") know backslash escapes; literal
  // strings ('...', '''...''') do not. A one-line string that reaches the line end is
  // unterminated: the reader refuses it. True when a multi-line basic string holds a non-ASCII
  // byte where the reader tests it for white space (see the header).
  bool string_holds_non_ascii_escape(char quote) {
    const bool basic = quote == '"';
    const std::string_view triple = basic ? "\"\"\"" : "'''";
    const bool multi_line = starts_with(triple);
    at_ += multi_line ? 3 : 1;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (basic && c == '\\') {
        ++at_;
        if (!multi_line) {
          ++at_;
          continue;
        }
        if (at_non_ascii()) return true;
        if (at_ < text_.size() && white_space(text_[at_])) {
          while (at_ < text_.size() && white_space(text_[at_])) ++at_;
          if (at_non_ascii()) return true;
        } else {
          ++at_;
        }
      } else if (multi_line && starts_with(triple)) {
        at_ += 3;
        // Up to two more quotes right before the delimiter belong to the string ("""a""""").
        for (int extra = 0; extra < 2 && at_ < text_.size() && text_[at_] == quote; ++extra) ++at_;
        return false;
      } else if (!multi_line && (c == quote || c == '\n')) {
        if (c == quote) ++at_;
        return false;
      } else {
        ++at_;
      }
    }
    return false;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  Expect expect_ = Expect::Key;
  std::vector<Level> open_;
  std::size_t header_depth_ = 0;  // segments of the table header in force
  std::size_t depth_ = 0;         // nesting of what is being read
};

}  // namespace

bool safe_for_toml_reader(std::string_view text) {
  // One byte order mark may open the document; the reader steps over it before it looks at
  // any letter.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return !Scanner(text).finds_trouble();
}

}  // namespace gf
