#pragma once
// The window's fixed text colours (opaque RGB).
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
inline constexpr Rgb kModalFill{14, 17, 25};
inline constexpr Rgb kDisclaimerStroke{70, 70, 70};

}  // namespace gf
