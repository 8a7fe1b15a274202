/*
 * Draws the window icon by testing each pixel against two shapes: the rounded square decides
 * whether it is opaque, the bars whether it is dark or white.
 */
#include "config/window_icon.hpp"

namespace vellanes::config {
namespace {

constexpr bool inside_rounded_square(int x, int y) {
  constexpr int lo = 2, hi = 29, r = 6;
  if (x < lo || x > hi || y < lo || y > hi) return false;
  // Clamping to 8..23 gives the nearest corner centre, so only the corners are cut: (2, 8) gives
  // 36 <= 36 and is inside, (2, 2) gives 72 and is outside.
  const int cx = x < lo + r ? lo + r : (x > hi - r ? hi - r : x);
  const int cy = y < lo + r ? lo + r : (y > hi - r ? hi - r : y);
  const int dx = x - cx, dy = y - cy;
  return dx * dx + dy * dy <= r * r;
}

constexpr bool on_bar(int x, int y) {
  const bool column = (x >= 7 && x <= 14) || (x >= 17 && x <= 24);
  const bool row = (y >= 8 && y <= 9) || (y >= 13 && y <= 14) || (y >= 18 && y <= 19) || (y >= 23 && y <= 24);
  return column && row;
}

constexpr std::array<std::uint8_t, kIconSize * kIconSize * 4> make_icon() {
  std::array<std::uint8_t, kIconSize * kIconSize * 4> px{};
  for (int y = 0; y < static_cast<int>(kIconSize); ++y) {
    for (int x = 0; x < static_cast<int>(kIconSize); ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * kIconSize + static_cast<std::size_t>(x)) * 4;
      if (!inside_rounded_square(x, y)) continue;  // transparent
      const std::uint8_t v = on_bar(x, y) ? 0x26 : 0xFF;
      px[i] = v;
      px[i + 1] = v;
      px[i + 2] = v;
      px[i + 3] = 0xFF;
    }
  }
  return px;
}

}  // namespace

// The extern declaration in the header gives this const external linkage; without it the array
// would be local to this file.
const std::array<std::uint8_t, kIconSize * kIconSize * 4> kWindowIconRgba = make_icon();

}  // namespace vellanes::config
