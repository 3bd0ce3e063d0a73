#include "config/toml_ascii_check.h"

#include <cstddef>

namespace gf {
namespace {

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool finds_non_ascii() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '#') {
        skip_comment();
      } else if (c == '"' || c == '\'') {
        skip_string(c);
      } else if (static_cast<unsigned char>(c) > 0x7F) {
        return true;
      } else {
        ++at_;
      }
    }
    return false;
  }

 private:
  bool starts_with(std::string_view s) const { return text_.substr(at_).starts_with(s); }

  void skip_comment() {
    const auto end = text_.find('\n', at_);
    at_ = end == std::string_view::npos ? text_.size() : end;
  }

  // Basic strings ("...", """...""") know backslash escapes; literal strings ('...', '''...''')
  // do not. A one-line string that reaches the line end is unterminated: the reader refuses it.
  void skip_string(char quote) {
    const bool escapes = quote == '"';
    const std::string_view triple = quote == '"' ? "\"\"\"" : "'''";
    const bool multi_line = starts_with(triple);
    at_ += multi_line ? 3 : 1;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (escapes && c == '\\') {
        at_ += 2;
      } else if (multi_line && starts_with(triple)) {
        at_ += 3;
        // Up to two more quotes right before the delimiter belong to the string ("""a""""").
        for (int extra = 0; extra < 2 && at_ < text_.size() && text_[at_] == quote; ++extra) ++at_;
        return;
      } else if (!multi_line && (c == quote || c == '\n')) {
        ++at_;
        return;
      } else {
        ++at_;
      }
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

bool has_non_ascii_outside_strings(std::string_view text) { return Scanner(text).finds_non_ascii(); }

}  // namespace gf
