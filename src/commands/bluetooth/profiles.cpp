/*
 * Turns UUID text into 16 bytes and back, and picks a printer's table row from its advertised name
 * and services. Both parse and to_string rest on the same hyphen layout, so their output and input
 * agree. Matching returns a pointer into the constant table, or null.
 */
#include "commands/bluetooth/profiles.hpp"

#include <algorithm>

namespace vellanes::commands::bluetooth {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool name_matches(const PrinterProfile& row, std::string_view name) {
  if (row.name_prefix) return name.starts_with(*row.name_prefix);
  if (row.exact_name) return name == *row.exact_name;
  return false;
}


bool service_matches(const PrinterProfile& row, std::span<const Uuid> services) {
  return std::find(services.begin(), services.end(), row.service_uuid) != services.end();
}

}  // namespace

std::optional<Uuid> Uuid::parse(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  Uuid u;
  std::size_t out = 0;
  // The 32 digits between the hyphens form 16 pairs, and each group has an even length, so i + 1
  // stays inside the text and out ends at 16. "49" gives 4 * 16 + 9 = 0x49.
  for (std::size_t i = 0; i < text.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    int hi = hex_value(text[i]);
    int lo = hex_value(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    u.bytes[out++] = static_cast<std::uint8_t>(hi * 16 + lo);
    i += 2;
  }
  return u;
}

std::string Uuid::to_string() const {
  static constexpr char digits[] = "0123456789abcdef";
  std::string s;
  s.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 land at text positions 8, 13, 18 and 23.
    if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
    s.push_back(digits[bytes[i] >> 4]);
    s.push_back(digits[bytes[i] & 0xF]);
  }
  return s;
}

const PrinterProfile* match_printer_profile(std::string_view name, std::span<const Uuid> services) {
  for (const auto& row : PRINTER_PROFILES)
    if (name_matches(row, name) || service_matches(row, services)) return &row;
  return nullptr;
}

}  // namespace vellanes::commands::bluetooth
