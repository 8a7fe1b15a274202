/*
 * Converts device addresses to and from text, words the timeout message, sleeps on the real clock,
 * and supplies a central whose adapter list is empty. What address_text prints, parse_address
 * reads back to the same six bytes.
 */
#include "commands/bluetooth/ble_central.hpp"

#include <thread>

#include <fmt/format.h>

namespace vellanes::commands::bluetooth {

std::string timed_out_text(std::chrono::milliseconds limit) {
  return fmt::format("timed out after {} ms", limit.count());
}

std::string address_text(const BluetoothAddress& address) {
  return fmt::format("{:02X}:{:02X}:{:02X}:{:02X}:{:02X}:{:02X}", address[0], address[1], address[2], address[3],
                     address[4], address[5]);
}

std::optional<BluetoothAddress> parse_address(std::string_view text) {
  if (text.size() != 17) return std::nullopt;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  BluetoothAddress address{};
  for (std::size_t i = 0; i < 6; ++i) {
    // Each byte takes three places, two digits and a colon, so byte 2 starts at 6 with its colon
    // at 5. The length check makes 16 the last index read.
    std::size_t at = i * 3;
    if (i > 0 && text[at - 1] != ':') return std::nullopt;
    int hi = hex(text[at]);
    int lo = hex(text[at + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    address[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return address;
}

void SteadyClock::sleep_for(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

namespace {

class NoAdapterCentral final : public BleCentral {
 public:
  Result<std::vector<std::shared_ptr<BleAdapter>>> adapters() override {
    // An empty list is still a success, so callers must tell "no adapters" apart from a failed
    // call.
    return std::vector<std::shared_ptr<BleAdapter>>{};
  }
};

}  // namespace

std::shared_ptr<BleCentral> make_no_adapter_central() { return std::make_shared<NoAdapterCentral>(); }

}  // namespace vellanes::commands::bluetooth
