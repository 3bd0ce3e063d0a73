#pragma once
// The window's fixed colours (opaque RGB): its texts and its fills.
#include <cstdint>

namespace gf {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kTitleWhite{255, 255, 255};
inline constexpr Rgb kStatusBlue{56, 182, 242};
inline constexpr Rgb kErrorRed{255, 107, 107};
inline constexpr Rgb kValidGreen{63, 217, 122};
inline constexpr Rgb kGrey210{210, 210, 210};
inline constexpr Rgb kGrey225{225, 225, 225};
inline constexpr Rgb kGrey200{200, 200, 200};
inline constexpr Rgb kBodyText{235, 235, 235};
// The theme's windows and pop-ups (the modal windows among them).
inline constexpr Rgb kWindowFill{14, 17, 25};
// The central panel, under the background picture.
inline constexpr Rgb kPanelFill{10, 12, 18};
inline constexpr Rgb kDisclaimerStroke{70, 70, 70};

}  // namespace gf
