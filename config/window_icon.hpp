#pragma once
#include <array>
#include <cstdint>

namespace vellanes::config {

// The window icon: a white rounded square on a transparent background holding
// two columns of four dark bars, 32 x 32 pixels of 8-bit RGBA, rows from the top.
inline constexpr unsigned kIconSize = 32;
extern const std::array<std::uint8_t, kIconSize * kIconSize * 4> kWindowIconRgba;

}  // namespace vellanes::config
