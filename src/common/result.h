#pragma once
// Failures are values: every fallible operation returns its result or an error text.
#include <expected>
#include <string>

namespace gf {

template <class T>
using Result = std::expected<T, std::string>;

// Success of an operation that yields nothing.
using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected<std::string>(std::move(text)); }

// The exact text that marks a user cancellation everywhere.
inline constexpr const char* kCancelled = "cancelled";

}  // namespace gf
