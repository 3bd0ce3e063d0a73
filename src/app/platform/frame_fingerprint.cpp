#include "app/platform/frame_fingerprint.h"

#include <functional>
#include <string_view>

namespace gf {
namespace {

// ImDrawCmd zeroes its padding, so its bytes, like those of vertices and indices, can be
// hashed whole.
template <class T>
std::uint64_t hash_of(const ImVector<T>& items) {
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(items.Data), sizeof(T) * static_cast<std::size_t>(items.Size)));
}

void mix(std::uint64_t& seed, std::uint64_t value) { seed ^= value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2); }

}  // namespace

std::uint64_t frame_fingerprint(const ImDrawData& data) {
  std::uint64_t seed = static_cast<std::uint64_t>(data.CmdListsCount);
  for (int i = 0; i < data.CmdListsCount; ++i) {
    const ImDrawList& list = *data.CmdLists[i];
    mix(seed, hash_of(list.VtxBuffer));
    mix(seed, hash_of(list.IdxBuffer));
    mix(seed, hash_of(list.CmdBuffer));
  }
  return seed;
}

}  // namespace gf
