#pragma once
// A fingerprint of what a frame draws, to tell when the picture has settled.
#include <imgui.h>

#include <cstdint>

namespace gf {

// Equal for two frames that draw the same: the same vertices, indices and draw commands
// (clip rectangles, textures, ranges). Different, but for a hash collision, otherwise.
std::uint64_t frame_fingerprint(const ImDrawData& data);

}  // namespace gf
