/*
 * Decodes the pictures built into the program into RGBA images. A lookup by asset name gives the
 * embedded bytes, and stb_image decodes them. The result is copied into a vector-owned Image so
 * the decoder's buffer can be freed at once.
 */
#include "app/embedded_image.h"

#include <cstring>
#include <span>

#include <stb_image.h>

namespace gf {

// The embedded pictures by asset name (generated from assets/images).
std::optional<std::span<const std::uint8_t>> image_asset(std::string_view name);

std::optional<Image> decode_image(const std::uint8_t* bytes, std::size_t size) {
  // stb_image takes its length as an int, so larger inputs are refused before the cast.
  if (size == 0 || size > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
  int width = 0;
  int height = 0;
  int channels = 0;
  // Asking for 4 channels makes the output RGBA whatever the file holds; `channels` only reports
  // the source's count.
  stbi_uc* pixels = stbi_load_from_memory(bytes, static_cast<int>(size), &width, &height, &channels, 4);
  if (!pixels) return std::nullopt;
  Image image{width, height, {}};
  // The pixels are copied before stbi_image_free, so the Image never points into the decoder's
  // memory.
  image.rgba.assign(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  stbi_image_free(pixels);
  return image;
}

std::optional<Image> load_embedded_image(std::string_view name) {
  const auto bytes = image_asset(name);
  if (!bytes) return std::nullopt;
  return decode_image(bytes->data(), bytes->size());
}

}  // namespace gf
