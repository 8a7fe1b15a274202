#pragma once
// Our Bluetooth LE central: the few operations the printer commands need,
// behind an interface with a BlueZ backend, a simulated backend for tests and
// a backend for machines without Bluetooth.
//
// Every operation is blocking and returns within its time limit; a failure
// carries a diagnostic text (the part after the colon in the commands'
// error texts).
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands/bluetooth/profiles.hpp"
#include "types/result.hpp"

namespace vellanes::commands::bluetooth {

// Time limits of the operations that talk to a device. A device that does not
// answer within them fails the operation with a "timed out" text.
inline constexpr std::chrono::milliseconds kConnectTimeout{10'000};
inline constexpr std::chrono::milliseconds kDiscoveryTimeout{10'000};
inline constexpr std::chrono::milliseconds kWriteTimeout{5'000};
// Every other call to the Bluetooth stack.
inline constexpr std::chrono::milliseconds kCallTimeout{5'000};

std::string timed_out_text(std::chrono::milliseconds limit);  // "timed out after 5000 ms"

// A 48-bit device address, most significant byte first.
using BluetoothAddress = std::array<std::uint8_t, 6>;
// "0A:1B:2C:3D:4E:5F": upper-case hexadecimal bytes joined by colons.
std::string address_text(const BluetoothAddress& address);
// Accepts either case; nothing else.
std::optional<BluetoothAddress> parse_address(std::string_view text);

struct PeripheralProperties {
  std::optional<std::string> local_name;
  std::vector<Uuid> services;
  std::optional<std::int16_t> rssi;
};

enum CharacteristicFlag : unsigned {
  kRead = 1u << 0,
  kWriteWithoutResponse = 1u << 1,
  kWrite = 1u << 2,
  kNotify = 1u << 3,
  kIndicate = 1u << 4,
};

struct Characteristic {
  Uuid uuid;
  Uuid service_uuid;
  unsigned flags = 0;  // CharacteristicFlag bits
  // The backend's own handle (for BlueZ the object path).
  std::string handle;
};

enum class WriteType { WithResponse, WithoutResponse };

class BlePeripheral {
 public:
  virtual ~BlePeripheral() = default;
  virtual BluetoothAddress address() const = 0;
  std::string id() const { return address_text(address()); }
  // Nothing when the stack no longer knows the device.
  virtual Result<std::optional<PeripheralProperties>> properties() = 0;
  virtual Result<bool> is_connected() = 0;
  virtual Status connect() = 0;
  // Makes the services and characteristics of a connected device known.
  virtual Status discover_services() = 0;
  // The characteristics found by the last discovery, in handle order.
  virtual std::vector<Characteristic> characteristics() = 0;
  // Returns once the device has acknowledged a write with response, or once
  // the stack has taken a write without response.
  virtual Status write(const Characteristic& characteristic, std::span<const std::uint8_t> data,
                       WriteType type) = 0;
  virtual Status disconnect() = 0;
};

class BleAdapter {
 public:
  virtual ~BleAdapter() = default;
  // Scans for every advertising device (no service filter).
  virtual Status start_scan() = 0;
  virtual Status stop_scan() = 0;
  // Every device this adapter has discovered so far, in the stack's order.
  virtual Result<std::vector<std::shared_ptr<BlePeripheral>>> peripherals() = 0;
};

class BleCentral {
 public:
  virtual ~BleCentral() = default;
  virtual Result<std::vector<std::shared_ptr<BleAdapter>>> adapters() = 0;
};

// Where the commands wait: the scan window and the pause between chunks.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

class SteadyClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep_for(std::chrono::milliseconds duration) override;
};

// A central that lists no adapter: the machine has no Bluetooth stack.
std::shared_ptr<BleCentral> make_no_adapter_central();

}  // namespace vellanes::commands::bluetooth
