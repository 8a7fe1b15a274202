#pragma once
// The state shared by the Bluetooth commands, and the cell that guards it.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "commands/bluetooth/ble_central.hpp"
#include "commands/bluetooth/bluetooth.hpp"
#include "commands/bluetooth/profiles.hpp"

namespace vellanes::commands::bluetooth {

struct BluetoothState {
  std::shared_ptr<BleAdapter> adapter;  // found once, kept for the run
  std::shared_ptr<BlePeripheral> peripheral;
  std::optional<Characteristic> characteristic;
  std::optional<PrinterProfile> profile;
  std::optional<BluetoothPrinterInfo> connected_device;
  bool is_scanning = false;
};

// One holder at a time: every command takes `mutex` before it reads or writes
// `state` and keeps it until it returns. Commands queued with the *_async
// functions run one after another, in the order queued, on the cell's own
// thread, so waiting for the lock ties up no thread of the caller's pool.
struct BluetoothStateCell {
  BluetoothStateCell(std::shared_ptr<BleCentral> central, std::shared_ptr<Clock> clock);
  ~BluetoothStateCell();
  BluetoothStateCell(const BluetoothStateCell&) = delete;
  BluetoothStateCell& operator=(const BluetoothStateCell&) = delete;

  const std::shared_ptr<BleCentral> central;
  const std::shared_ptr<Clock> clock;

  std::mutex mutex;
  BluetoothState state;

  // Queues a job for the cell's serial thread (started on first use).
  void post(std::function<void()> job);

 private:
  struct SerialQueue;
  std::shared_ptr<SerialQueue> queue_;
};

}  // namespace vellanes::commands::bluetooth
