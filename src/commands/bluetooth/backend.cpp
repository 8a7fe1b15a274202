// Which Bluetooth stack the commands use, decided once at start.
#include <cstdlib>
#include <string_view>

#include "commands/bluetooth/ble_bluez.hpp"
#include "commands/bluetooth/ble_simulator.hpp"
#include "commands/bluetooth/bluetooth.hpp"

namespace vellanes::commands::bluetooth {

SharedBluetoothState create_bluetooth_state() {
  auto clock = std::make_shared<SteadyClock>();
#if defined(VELLANES_TEST_HOOKS)
  // The test build offers simulated printers in place of BlueZ when asked.
  if (const char* simulate = std::getenv("VELLANES_BLE_SIMULATOR"); simulate && std::string_view(simulate) == "1")
    return create_bluetooth_state(make_demo_central(clock), clock);
#endif
  if (bus_has_bluez()) {
    if (auto central = make_bluez_central(); central) return create_bluetooth_state(central.value(), clock);
  }
  return create_bluetooth_state(make_no_adapter_central(), clock);
}

}  // namespace vellanes::commands::bluetooth
