// The embedded pictures.
#include <gtest/gtest.h>

#include <cstring>

#include "app/embedded_image.h"
#include "support/temp_dir.h"

namespace gf {
namespace {

// Reads the four bytes at `at` as a big-endian unsigned integer, the byte order PNG uses for the
// width and height in IHDR.
std::uint32_t be32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
         bytes[at + 3];
}

TEST(EmbeddedImage, PicturesAreThePngFilesOfTheirDocumentedForm) {
  struct Case {
    const char* name;
    std::size_t bytes;
    std::uint32_t width, height;
    std::uint8_t colour_type;  // 2 RGB, 6 RGBA
  };
  for (const Case& c : {Case{"background.png", 2249997, 1717, 916, 2}, Case{"logo_gf.png", 1752451, 1664, 945, 6}}) {
    SCOPED_TRACE(c.name);
    const auto file = test::read_bytes(test::source_dir() / "assets" / "images" / c.name);
    ASSERT_EQ(file.size(), c.bytes);
    // The 8-byte PNG signature, then the first chunk's length (13) and type IHDR. This fixes
    // IHDR's fields at known offsets: width 16, height 20, bit depth 24, colour type 25 and
    // interlace 28.
    ASSERT_EQ(std::memcmp(file.data(), "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16), 0);
    EXPECT_EQ(be32(file, 16), c.width);
    EXPECT_EQ(be32(file, 20), c.height);
    EXPECT_EQ(file[24], 8);  // bits per channel
    EXPECT_EQ(file[25], c.colour_type);
    EXPECT_EQ(file[28], 0);  // not interlaced

    const auto image = load_embedded_image(c.name);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, static_cast<int>(c.width));
    EXPECT_EQ(image->height, static_cast<int>(c.height));
    // Decoding gives four bytes per pixel even for the RGB background, e.g. 1717 × 916 × 4 =
    // 6,291,088 bytes.
    ASSERT_EQ(image->rgba.size(), std::size_t{c.width} * c.height * 4);
    // The embedded bytes are the file's: decoding both gives the same pixels.
    const auto from_file = decode_image(file.data(), file.size());
    ASSERT_TRUE(from_file.has_value());
    EXPECT_EQ(from_file->rgba, image->rgba);
  }
}

TEST(EmbeddedImage, BackgroundIsOpaqueAndTheLogoHasTransparentAndOpaquePixels) {
  const auto background = load_embedded_image("background.png");
  const auto logo = load_embedded_image("logo_gf.png");
  ASSERT_TRUE(background && logo);
  std::size_t bg_translucent = 0, logo_clear = 0, logo_opaque = 0;
  // Byte 3 of each 4-byte pixel is its alpha; the loop counts background pixels whose alpha is not
  // 255.
  for (std::size_t i = 3; i < background->rgba.size(); i += 4) bg_translucent += background->rgba[i] != 255;
  for (std::size_t i = 3; i < logo->rgba.size(); i += 4) {
    logo_clear += logo->rgba[i] == 0;
    logo_opaque += logo->rgba[i] == 255;
  }
  EXPECT_EQ(bg_translucent, 0u);
  // More than an eighth of the bytes means more than half of the pixels, since each pixel takes
  // four bytes.
  EXPECT_GT(logo_clear, logo->rgba.size() / 8);
  EXPECT_GT(logo_opaque, 10000u);
}

TEST(EmbeddedImage, OtherNamesAndUndecodableBytesGiveNothing) {
  // Lookup is by exact name: other letter case, a missing extension and unknown names all miss.
  for (const char* name : {"Background.png", "", "background", "logo_gf.PNG", "en"}) {
    EXPECT_FALSE(load_embedded_image(name).has_value()) << name;
  }
  const std::uint8_t junk[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
  EXPECT_FALSE(decode_image(junk, sizeof junk).has_value());
  // A zero length gives nothing even though the pointer holds bytes.
  EXPECT_FALSE(decode_image(junk, 0).has_value());
}

}  // namespace
}  // namespace gf
