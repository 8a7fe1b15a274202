#pragma once
// A length or count sent as text by another party (a header's value).
#include <cstdint>
#include <optional>
#include <string_view>

namespace vellanes {

// Decimal digits alone, fitting in 64 bits; anything else (signs, blanks,
// nothing at all) gives none.
inline std::optional<std::uint64_t> parse_decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace vellanes
