#pragma once
// Failures are values: every fallible operation returns its result or an error text, and a
// result that nobody looks at is a compile-time warning.
#include <expected>
#include <string>
#include <utility>

namespace gf {

template <class T>
class [[nodiscard]] Result : public std::expected<T, std::string> {
 public:
  using Base = std::expected<T, std::string>;
  using Base::Base;
  Result() = default;
  Result(const Base& other) : Base(other) {}
  Result(Base&& other) : Base(std::move(other)) {}

  // Without this, comparing two results would pick the library's result-with-value comparison.
  friend bool operator==(const Result& a, const Result& b) {
    return static_cast<const Base&>(a) == static_cast<const Base&>(b);
  }
};

// Success of an operation that yields nothing.
using Status = Result<void>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected<std::string>(std::move(text)); }

// The exact text that marks a user cancellation everywhere.
inline constexpr const char* kCancelled = "cancelled";

}  // namespace gf
