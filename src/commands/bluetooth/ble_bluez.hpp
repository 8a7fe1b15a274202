#pragma once
// The Linux backend: BlueZ's org.bluez objects (Adapter1, Device1,
// GattService1, GattCharacteristic1) over D-Bus.
#include <chrono>
#include <memory>
#include <string>

#include "commands/bluetooth/ble_central.hpp"

namespace vellanes::commands::bluetooth {

struct BluezOptions {
  std::chrono::milliseconds connect_timeout = kConnectTimeout;
  std::chrono::milliseconds discovery_timeout = kDiscoveryTimeout;
  std::chrono::milliseconds write_timeout = kWriteTimeout;
  std::chrono::milliseconds call_timeout = kCallTimeout;
  // How often discovery looks whether the services are resolved.
  std::chrono::milliseconds resolve_poll = std::chrono::milliseconds(50);
};

// Connects to the bus at `bus_address`, or to the system bus when it is
// empty. Fails when the bus cannot be reached.
Result<std::shared_ptr<BleCentral>> make_bluez_central(const std::string& bus_address = {},
                                                        BluezOptions options = {});

// Whether org.bluez runs on that bus or can be started there.
bool bus_has_bluez(const std::string& bus_address = {});

}  // namespace vellanes::commands::bluetooth
