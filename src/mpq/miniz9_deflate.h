#pragma once
// The "miniz9" sector style's encoder: raw DEFLATE (no zlib header, no
// trailer) exactly as the miniz encoder family writes it at level 9
// (768 probes, lazy matching). Archives rebuilt from recipes fix the packed
// size of every block, so the output must match that encoder bit for bit.
#include <cstdint>
#include <span>
#include <vector>

namespace gf {

std::vector<std::uint8_t> miniz9_deflate(std::span<const std::uint8_t> data);

}  // namespace gf
