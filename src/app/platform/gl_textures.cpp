/*
 * Uploads RGBA images as OpenGL textures and records each texture name it made, so the destructor
 * deletes them all in one call. A failed upload deletes its own texture and records nothing.
 */
#include "app/platform/gl_textures.h"

#include <SDL_opengl.h>

namespace gf {

GlTextures::~GlTextures() {
  if (!names_.empty()) glDeleteTextures(static_cast<GLsizei>(names_.size()), names_.data());
}

std::optional<Texture> GlTextures::upload(const Image& image) {
  // An empty image gives no texture and makes no GL call.
  if (image.width <= 0 || image.height <= 0) return std::nullopt;
  GLuint texture = 0;
  glGenTextures(1, &texture);
  if (texture == 0) return std::nullopt;
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &texture);
    return std::nullopt;
  }
  names_.push_back(texture);
  // The size is given in pixels, as floats.
  return Texture{texture, static_cast<float>(image.width), static_cast<float>(image.height)};
}

}  // namespace gf
