#pragma once
// A simulated Bluetooth LE central: devices in range, discovery by scanning,
// GATT connections and writes, with failure injection per operation and a
// clock that tests control.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/bluetooth/ble_central.hpp"

namespace vellanes::commands::bluetooth {

// A clock whose time moves only by sleeping. Sleeps return at once unless the
// gate is closed; then each sleep waits until the gate opens again.
class FakeClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point now() override;
  void sleep_for(std::chrono::milliseconds duration) override;

  // Called on the sleeping thread before it waits at the gate.
  void on_sleep(std::function<void(std::chrono::milliseconds)> hook);
  void close_gate();
  void open_gate();
  // Waits until `count` sleeps are held at the closed gate.
  void wait_for_held(int count);
  std::vector<std::chrono::milliseconds> sleeps() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::chrono::steady_clock::duration elapsed_{};
  std::vector<std::chrono::milliseconds> sleeps_;
  std::function<void(std::chrono::milliseconds)> hook_;
  bool gate_closed_ = false;
  int held_ = 0;
};

enum class SimOp {
  ListAdapters,
  StartScan,
  StopScan,
  ListPeripherals,
  Properties,
  IsConnected,
  Connect,
  Discover,
  Write,
  Disconnect,
};

struct SimDeviceSetup {
  BluetoothAddress address{};
  std::optional<std::string> name;
  std::vector<Uuid> services;
  std::optional<std::int16_t> rssi;
  std::vector<Characteristic> characteristics;  // found by discovery
  bool discovered = false;  // already known before any scan
};

// The write characteristic of a profile, as a printer would offer it.
Characteristic printer_characteristic(const Uuid& service, const Uuid& characteristic);

class SimulatedCentral final : public BleCentral, public std::enable_shared_from_this<SimulatedCentral> {
 public:
  static std::shared_ptr<SimulatedCentral> create(std::shared_ptr<Clock> clock, int adapters = 1);

  Result<std::vector<std::shared_ptr<BleAdapter>>> adapters() override;

  void add_device(SimDeviceSetup setup);
  // The device leaves: its connection drops and it stops answering.
  void power_off(const std::string& id);
  // The stack forgets the device: it has no properties any more.
  void forget(const std::string& id);

  // The `nth` call of `op` from now (on the device with `id`, or on any
  // device when `id` is empty) fails with `message`.
  void fail(SimOp op, std::string message, int nth = 1, std::string id = {});
  // The same call never answers: it uses up its time limit on the clock and
  // fails as timed out.
  void hang(SimOp op, int nth = 1, std::string id = {});

  struct Write {
    std::string device;
    Uuid characteristic;
    std::vector<std::uint8_t> data;
    WriteType type;
    std::chrono::steady_clock::time_point at;
  };
  std::vector<Write> writes() const;
  // Runs on the writing thread for every accepted write.
  void on_write(std::function<void(const Write&)> hook);
  // Every operation as "op" or "op <id>", in call order.
  std::vector<std::string> calls() const;
  bool connected(const std::string& id) const;
  bool scanning() const;

  // Internal to the simulated adapter and peripherals.
  struct Device;
  Status enter(SimOp op, const std::string& id);
  mutable std::mutex mutex;
  std::shared_ptr<Clock> clock;
  std::vector<std::shared_ptr<Device>> devices;
  std::vector<Write> write_log;
  std::function<void(const Write&)> write_hook;
  bool is_scanning = false;

 private:
  explicit SimulatedCentral(std::shared_ptr<Clock> clock);
  struct Rule {
    SimOp op;
    std::string id;
    int countdown;
    std::string message;
    bool hang;
  };
  std::vector<Rule> rules_;
  std::vector<std::string> calls_;
  int adapter_count_ = 1;
};

// The devices offered when VELLANES_BLE_SIMULATOR=1, all in range and found
// by the first scan, on one adapter:
//   0A:1B:2C:3D:4E:01 "TM-P20II"          ISSC service, -52 dBm  -> esc-pos / epson
//   0A:1B:2C:3D:4E:02 "STAR L200"         no service,   -61 dBm  -> star-line / star
//   0A:1B:2C:3D:4E:03 "MPT-II"            no service,   -67 dBm  -> esc-pos / mpt
//   0A:1B:2C:3D:4E:04 "BlueTooth Printer" 18F0 service, no RSSI  -> esc-pos / zjiang
//   0A:1B:2C:3D:4E:05 "Kitchen Speaker"   no service             (not a printer)
//   0A:1B:2C:3D:4E:06 no name             18F0 service, -70 dBm  (not listed; connects as
//                                                                "Unknown", esc-pos / zjiang)
// Every printer offers its profile's write characteristic. Accepted writes
// are appended to the file named by VELLANES_BLE_SIMULATOR_OUTPUT when set.
// With VELLANES_BLE_SIMULATOR_PRINTERS=none only the last two devices are in
// range, so a scan finds no printer; VELLANES_BLE_SIMULATOR_FAIL_CONNECT=<id>
// makes the first connection to that device fail ("Failed to connect: the
// printer did not answer").
std::shared_ptr<SimulatedCentral> make_demo_central(std::shared_ptr<Clock> clock);

}  // namespace vellanes::commands::bluetooth
