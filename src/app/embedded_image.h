#pragma once
// The pictures carried inside the program, decoded to 8-bit RGBA.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace gf {

// Unmultiplied RGBA, four bytes a pixel, rows from the top.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// "background.png" or "logo_gf.png" (exact names), decoded; nothing for any
// other name or a picture that does not decode.
std::optional<Image> load_embedded_image(std::string_view name);

// Decodes PNG (or another format stb_image knows) bytes to RGBA.
std::optional<Image> decode_image(const std::uint8_t* bytes, std::size_t size);

}  // namespace gf
