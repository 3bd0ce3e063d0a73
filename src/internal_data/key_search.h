#pragma once
// Binary search of a constant table sorted by a C-string key in byte order.
#include <algorithm>
#include <span>
#include <string_view>

namespace gf {

template <class Row>
const Row* find_by_key(std::span<const Row> rows, std::string_view key, const char* Row::*field) {
  // std::string_view compares as unsigned bytes (char_traits<char>::compare is memcmp).
  const auto it = std::ranges::lower_bound(rows, key, {}, [&](const Row& row) { return std::string_view(row.*field); });
  if (it == rows.end() || std::string_view((*it).*field) != key) return nullptr;
  return &*it;
}

}  // namespace gf
