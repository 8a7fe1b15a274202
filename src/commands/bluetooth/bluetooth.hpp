#pragma once
// Bluetooth LE receipt printers: scan, connect, status, disconnect, print.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "types/json.hpp"
#include "types/result.hpp"

namespace vellanes::commands::bluetooth {

struct BluetoothPrinterInfo {
  std::string id;
  std::string name;
  std::string language;
  std::string codepage_mapping;
  std::optional<std::int16_t> rssi;
};
// The interface sees "id", "name", "language", "codepage_mapping", "rssi" in
// this order; only the ordered form keeps it.
void to_json(ordered_json& j, const BluetoothPrinterInfo& p);
void to_json(json& j, const BluetoothPrinterInfo& p);

struct BluetoothStatus {
  bool is_connected = false;
  std::optional<BluetoothPrinterInfo> connected_device;
  bool is_scanning = false;
};
// "is_connected", "connected_device", "is_scanning", in this order.
void to_json(ordered_json& j, const BluetoothStatus& s);
void to_json(json& j, const BluetoothStatus& s);

struct BluetoothState;  // the connected printer and the scanning flag

// The shared state every Bluetooth command takes: one holder at a time.
struct BluetoothStateCell;
using SharedBluetoothState = std::shared_ptr<BluetoothStateCell>;

class BleCentral;
class Clock;

// Chooses the Bluetooth backend once: the simulated printers when the
// environment has VELLANES_BLE_SIMULATOR=1, BlueZ when the system bus has
// org.bluez, else a backend without adapters.
SharedBluetoothState create_bluetooth_state();
// With a given backend and clock (tests).
SharedBluetoothState create_bluetooth_state(std::shared_ptr<BleCentral> central, std::shared_ptr<Clock> clock);

Result<std::vector<BluetoothPrinterInfo>> scan_bluetooth_printers(const SharedBluetoothState& state);
Result<BluetoothPrinterInfo> connect_bluetooth_printer(const SharedBluetoothState& state, const std::string& device_id);
Status disconnect_bluetooth_printer(const SharedBluetoothState& state);
Result<BluetoothStatus> get_bluetooth_connection_status(const SharedBluetoothState& state);
Status print_bluetooth(const SharedBluetoothState& state, const std::vector<std::uint8_t>& data);

// The same commands queued on the state's own serial thread: each writes its
// first log record at once, then runs after every command queued before it
// and hands its result to `done` on that thread. Waiting costs the caller no
// thread.
template <class T>
using Done = std::function<void(Result<T>)>;
void scan_bluetooth_printers_async(const SharedBluetoothState& state, Done<std::vector<BluetoothPrinterInfo>> done);
void connect_bluetooth_printer_async(const SharedBluetoothState& state, std::string device_id,
                                     Done<BluetoothPrinterInfo> done);
void disconnect_bluetooth_printer_async(const SharedBluetoothState& state, Done<Unit> done);
void get_bluetooth_connection_status_async(const SharedBluetoothState& state, Done<BluetoothStatus> done);
void print_bluetooth_async(const SharedBluetoothState& state, std::vector<std::uint8_t> data, Done<Unit> done);

}  // namespace vellanes::commands::bluetooth
