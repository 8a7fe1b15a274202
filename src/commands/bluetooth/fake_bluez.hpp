#pragma once
// A small stand-in for the BlueZ daemon on a private bus, for tests: one
// adapter, devices that appear once discovery starts, GATT services and
// characteristics, and a record of what it was asked.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellanes::commands::bluetooth::testing_support {

struct FakeCharacteristic {
  std::string uuid;
  std::vector<std::string> flags;
};

struct FakeService {
  std::string uuid;
  std::vector<FakeCharacteristic> characteristics;
};

struct FakeDevice {
  std::string address;  // "AA:BB:CC:DD:EE:FF"
  std::optional<std::string> name;
  std::vector<std::string> uuids;
  std::optional<std::int16_t> rssi;
  std::vector<FakeService> services;
  bool connect_hangs = false;                // Connect never answers
  std::optional<std::string> write_error;    // WriteValue fails with org.bluez.Error.Failed
};

struct FakeWrite {
  std::string path;
  std::string type;  // the "type" option
  std::vector<std::uint8_t> value;
};

class FakeBluez {
 public:
  // Connects to the bus and takes the name org.bluez.
  explicit FakeBluez(const std::string& bus_address, bool with_adapter = true);
  ~FakeBluez();
  FakeBluez(const FakeBluez&) = delete;
  FakeBluez& operator=(const FakeBluez&) = delete;

  void add_device(FakeDevice device);
  // "StartDiscovery", "Connect /org/bluez/hci0/dev_AA_...", in call order.
  std::vector<std::string> calls() const;
  std::vector<FakeWrite> writes() const;
  bool connected(const std::string& address) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A private message bus for one test program; empty address when
// dbus-daemon is not installed.
class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  const std::string& address() const { return address_; }

 private:
  void* bus_ = nullptr;
  std::string address_;
};

}  // namespace vellanes::commands::bluetooth::testing_support
