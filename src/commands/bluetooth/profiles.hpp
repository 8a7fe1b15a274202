#pragma once
// The built-in Bluetooth LE receipt printer profiles and how a device is
// matched to one of them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vellanes::commands::bluetooth {

// A 128-bit UUID held in the standard (big-endian) byte order and compared
// as 16 bytes.
struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  // Builds a UUID from its two 64-bit halves, most significant half first.
  static constexpr Uuid from_halves(std::uint64_t high, std::uint64_t low) {
    Uuid u;
    for (int i = 0; i < 8; ++i) {
      u.bytes[i] = static_cast<std::uint8_t>(high >> (56 - 8 * i));
      u.bytes[8 + i] = static_cast<std::uint8_t>(low >> (56 - 8 * i));
    }
    return u;
  }
  // A 16-bit assigned number on the Bluetooth base UUID.
  static constexpr Uuid from_short(std::uint16_t value) {
    return from_halves(0x0000000000001000ULL | (std::uint64_t{value} << 32), 0x800000805F9B34FBULL);
  }
  // "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in either case; nothing else.
  static std::optional<Uuid> parse(std::string_view text);
  // The lower-case hyphenated form.
  std::string to_string() const;

  constexpr bool operator==(const Uuid&) const = default;
};

struct PrinterProfile {
  std::string_view language;
  std::string_view codepage_mapping;
  std::optional<std::string_view> name_prefix;
  std::optional<std::string_view> exact_name;
  Uuid service_uuid;
  Uuid characteristic_uuid;
  std::uint64_t chunk_size;
  std::uint64_t chunk_delay_ms;

  bool operator==(const PrinterProfile&) const = default;
};

inline constexpr Uuid kIsscService = Uuid::from_halves(0x49535343FE7D4AE5ULL, 0x8FA99FAFD205E455ULL);
inline constexpr Uuid kIsscCharacteristic = Uuid::from_halves(0x49535343884143F4ULL, 0xA8D4ECBE34729BB3ULL);
inline constexpr Uuid kPrinterService = Uuid::from_short(0x18F0);
inline constexpr Uuid kPrinterCharacteristic = Uuid::from_short(0x2AF1);

// Matched in table order (see match_printer_profile).
inline constexpr std::array<PrinterProfile, 6> PRINTER_PROFILES{{
    {"esc-pos", "epson", "TM-P", std::nullopt, kIsscService, kIsscCharacteristic, 100, 0},
    {"star-line", "star", "STAR L", std::nullopt, kIsscService, kIsscCharacteristic, 100, 0},
    {"esc-pos", "zjiang", std::nullopt, "BlueTooth Printer", kPrinterService, kPrinterCharacteristic, 100, 0},
    {"esc-pos", "xprinter", std::nullopt, "Printer001", kPrinterService, kPrinterCharacteristic, 100, 0},
    {"esc-pos", "mpt", std::nullopt, "MPT-II", kPrinterService, kPrinterCharacteristic, 100, 0},
    {"esc-pos", "default", std::nullopt, std::nullopt, kPrinterService, kPrinterCharacteristic, 100, 0},
}};

// The profile of a device with this advertised name and these advertised
// services, or none when the device is not a supported printer.
//
// Each row in table order makes its name test, then its service test; the
// first test that succeeds gives the row. So a service of an earlier row wins
// over the name of a later one: a "STAR L..." printer that advertises the ISSC
// service gets the first row, an "MPT-II" that lists 18F0 gets the third, and
// the last row (which has no name test) is never reached.
const PrinterProfile* match_printer_profile(std::string_view name, std::span<const Uuid> services);

}  // namespace vellanes::commands::bluetooth
