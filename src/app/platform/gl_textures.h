#pragma once
// Images uploaded as OpenGL textures: linear filtering, clamped edges, no
// mipmaps. Every texture made here is deleted with the set.
#include <optional>
#include <vector>

#include "app/app.h"

namespace gf {

class GlTextures {
 public:
  GlTextures() = default;
  GlTextures(const GlTextures&) = delete;
  GlTextures& operator=(const GlTextures&) = delete;
  ~GlTextures();

  std::optional<Texture> upload(const Image& image);

 private:
  std::vector<unsigned> names_;
};

}  // namespace gf
