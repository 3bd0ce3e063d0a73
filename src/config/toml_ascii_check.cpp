#include "config/toml_ascii_check.h"

#include <cstddef>

namespace gf {
namespace {

bool non_ascii(char c) { return static_cast<unsigned char>(c) > 0x7F; }
bool white_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A quote opens a string only where a key or a value begins: at a line start, after "=", and
// after "[", "{", "," or "." (arrays, inline tables, table names, dotted keys). Anywhere else
// it sits inside another token ("12"ç"), which the reader reads on letter by letter.
bool opens_string(char previous) {
  return previous == '\n' || previous == '=' || previous == '[' || previous == '{' || previous == ',' ||
         previous == '.';
}

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool finds_non_ascii() {
    char previous = '\n';  // the last byte that is not a blank, as at the start of a line
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '#') {
        skip_comment();
        continue;
      }
      if ((c == '"' || c == '\'') && opens_string(previous)) {
        if (string_holds_non_ascii_escape(c)) return true;
      } else if (non_ascii(c)) {
        return true;
      } else {
        ++at_;
      }
      if (c != ' ' && c != '\t') previous = c;
    }
    return false;
  }

 private:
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
        ++at_;
        return false;
      } else {
        ++at_;
      }
    }
    return false;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

bool has_unreadable_non_ascii(std::string_view text) { return Scanner(text).finds_non_ascii(); }

}  // namespace gf
