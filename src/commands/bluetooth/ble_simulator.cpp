/*
 * Simulates a Bluetooth stack in memory, together with a clock that moves when something sleeps on
 * it. Adapters and peripherals are thin handles: the state sits in the central and its Device
 * records, guarded by the central's mutex. Operations that return a status or result first pass
 * through enter, which logs the call and may fail it by an injected rule, and then lock the mutex
 * to act. A device normally goes through scan, connect, discovery and write in that order. Hooks
 * and sleeps run with the central's mutex released, so they can call back into it.
 */
#include "commands/bluetooth/ble_simulator.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include <fmt/format.h>

namespace vellanes::commands::bluetooth {

// ---- FakeClock -------------------------------------------------------------

std::chrono::steady_clock::time_point FakeClock::now() {
  std::lock_guard lock(mutex_);
  return std::chrono::steady_clock::time_point{} + elapsed_;
}

void FakeClock::sleep_for(std::chrono::milliseconds duration) {
  std::function<void(std::chrono::milliseconds)> hook;
  {
    std::lock_guard lock(mutex_);
    // The sleep is recorded before the hook and the gate, so sleeps() also lists one that is still
    // being held.
    sleeps_.push_back(duration);
    hook = hook_;
  }
  // The hook is copied out and called unlocked because mutex_ is not recursive. A hook can
  // therefore call now() or close_gate(), and a gate it closes holds this very sleep.
  if (hook) hook(duration);
  std::unique_lock lock(mutex_);
  if (gate_closed_) {
    ++held_;
    // Wakes wait_for_held, which shares this condition variable with the sleepers. Both sides wait
    // with a predicate, so a wake-up meant for the other is harmless.
    changed_.notify_all();
    changed_.wait(lock, [this] { return !gate_closed_; });
    --held_;
  }
  // Time moves after the gate, so now() does not yet include a held sleep. Two finished sleeps of
  // 200 and 300 ms leave the clock at 500 ms, whichever thread ran them.
  elapsed_ += duration;
}

void FakeClock::on_sleep(std::function<void(std::chrono::milliseconds)> hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

void FakeClock::close_gate() {
  std::lock_guard lock(mutex_);
  gate_closed_ = true;
}

void FakeClock::open_gate() {
  std::lock_guard lock(mutex_);
  gate_closed_ = false;
  changed_.notify_all();
}

void FakeClock::wait_for_held(int count) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return held_ >= count; });
}

std::vector<std::chrono::milliseconds> FakeClock::sleeps() const {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

// ---- devices ----------------------------------------------------------------

struct SimulatedCentral::Device {
  SimDeviceSetup setup;
  std::string id;
  // Reachability, discovery and connection are separate facts. A device that has left can stay
  // discovered, and so stay listed, while connecting to it fails.
  bool in_range = true;
  bool discovered = false;
  bool connected = false;
  // Set by service discovery and cleared when the connection ends; characteristics() returns an
  // empty list until it is set.
  bool resolved = false;
  bool forgotten = false;
};

namespace {

// These are the limits a hung call uses up, taken from the shared constants so that its timeout
// text names the same figure.
std::chrono::milliseconds limit_of(SimOp op) {
  switch (op) {
    case SimOp::Connect: return kConnectTimeout;
    case SimOp::Discover: return kDiscoveryTimeout;
    case SimOp::Write: return kWriteTimeout;
    default: return kCallTimeout;
  }
}

const char* op_name(SimOp op) {
  switch (op) {
    case SimOp::ListAdapters: return "adapters";
    case SimOp::StartScan: return "start_scan";
    case SimOp::StopScan: return "stop_scan";
    case SimOp::ListPeripherals: return "peripherals";
    case SimOp::Properties: return "properties";
    case SimOp::IsConnected: return "is_connected";
    case SimOp::Connect: return "connect";
    case SimOp::Discover: return "discover";
    case SimOp::Write: return "write";
    case SimOp::Disconnect: return "disconnect";
  }
  return "?";
}

class SimPeripheral final : public BlePeripheral {
 public:
  SimPeripheral(std::shared_ptr<SimulatedCentral> central, std::shared_ptr<SimulatedCentral::Device> device)
      : central_(std::move(central)), device_(std::move(device)) {}

  BluetoothAddress address() const override { return device_->setup.address; }

  Result<std::optional<PeripheralProperties>> properties() override {
    // enter locks the central's mutex itself, so it has to return before the lock below is taken;
    // the other way round would deadlock. The other operations keep the same order.
    if (auto s = central_->enter(SimOp::Properties, device_->id); !s) return fail(s.error());
    std::lock_guard lock(central_->mutex);
    // A forgotten device gives a success holding no value, which callers can tell apart from a
    // failed call.
    if (device_->forgotten) return std::optional<PeripheralProperties>();
    PeripheralProperties p;
    p.local_name = device_->setup.name;
    p.services = device_->setup.services;
    // Out of range, the device keeps its name and services but loses its signal strength.
    p.rssi = device_->in_range ? device_->setup.rssi : std::nullopt;
    return std::optional<PeripheralProperties>(std::move(p));
  }

  Result<bool> is_connected() override {
    if (auto s = central_->enter(SimOp::IsConnected, device_->id); !s) return fail(s.error());
    std::lock_guard lock(central_->mutex);
    return device_->connected;
  }

  Status connect() override {
    if (auto s = central_->enter(SimOp::Connect, device_->id); !s) return s;
    std::lock_guard lock(central_->mutex);
    if (!device_->in_range) return fail("the device is not reachable");
    device_->connected = true;
    return success();
  }

  Status discover_services() override {
    if (auto s = central_->enter(SimOp::Discover, device_->id); !s) return s;
    std::lock_guard lock(central_->mutex);
    // Discovery needs a live connection, so connect must come first. After a disconnect both steps
    // are needed again before characteristics() has something to return.
    if (!device_->connected) return fail("the device is not connected");
    device_->resolved = true;
    return success();
  }

  std::vector<Characteristic> characteristics() override {
    std::lock_guard lock(central_->mutex);
    if (!device_->resolved) return {};
    return device_->setup.characteristics;
  }

  Status write(const Characteristic& characteristic, std::span<const std::uint8_t> data,
               WriteType type) override {
    if (auto s = central_->enter(SimOp::Write, device_->id); !s) return s;
    SimulatedCentral::Write record;
    std::function<void(const SimulatedCentral::Write&)> hook;
    {
      std::lock_guard lock(central_->mutex);
      if (!device_->connected) return fail("the device is not connected");
      auto& known = device_->setup.characteristics;
      // The match is on the characteristic's uuid alone; its service, flags and handle play no
      // part.
      bool found = std::any_of(known.begin(), known.end(),
                               [&](const Characteristic& c) { return c.uuid == characteristic.uuid; });
      if (!found) return fail("no such characteristic");
      // The entry is made only after the connection and characteristic checks pass, so refused
      // writes never reach the log or the hook. The time comes from the central's clock, which
      // makes pauses between writes measurable.
      record = {device_->id, characteristic.uuid, {data.begin(), data.end()}, type, central_->clock->now()};
      central_->write_log.push_back(record);
      hook = central_->write_hook;
    }
    // The mutex is released by now, so the hook can inspect or change the central, for example
    // power the device off in mid-print. It sees its own record, already logged.
    if (hook) hook(record);
    return success();
  }

  Status disconnect() override {
    if (auto s = central_->enter(SimOp::Disconnect, device_->id); !s) return s;
    std::lock_guard lock(central_->mutex);
    device_->connected = false;
    device_->resolved = false;
    return success();
  }

 private:
  std::shared_ptr<SimulatedCentral> central_;
  std::shared_ptr<SimulatedCentral::Device> device_;
};

class SimAdapter final : public BleAdapter {
 public:
  explicit SimAdapter(std::shared_ptr<SimulatedCentral> central) : central_(std::move(central)) {}

  Status start_scan() override {
    if (auto s = central_->enter(SimOp::StartScan, {}); !s) return s;
    std::lock_guard lock(central_->mutex);
    central_->is_scanning = true;
    // Discovery happens at once, when the scan starts, and covers the devices in range at that
    // moment. Stopping the scan does not undo it.
    for (auto& d : central_->devices)
      if (d->in_range) d->discovered = true;
    return success();
  }

  Status stop_scan() override {
    if (auto s = central_->enter(SimOp::StopScan, {}); !s) return s;
    std::lock_guard lock(central_->mutex);
    central_->is_scanning = false;
    return success();
  }

  Result<std::vector<std::shared_ptr<BlePeripheral>>> peripherals() override {
    if (auto s = central_->enter(SimOp::ListPeripherals, {}); !s) return fail(s.error());
    std::lock_guard lock(central_->mutex);
    std::vector<std::shared_ptr<BlePeripheral>> list;
    // Each listing makes new handles onto the same Device records, so a connection made through
    // one handle shows through another.
    for (auto& d : central_->devices)
      if (d->discovered) list.push_back(std::make_shared<SimPeripheral>(central_, d));
    return list;
  }

 private:
  std::shared_ptr<SimulatedCentral> central_;
};

}  // namespace

Characteristic printer_characteristic(const Uuid& service, const Uuid& characteristic) {
  return Characteristic{characteristic, service, kWrite | kWriteWithoutResponse, {}};
}

// ---- SimulatedCentral -------------------------------------------------------

SimulatedCentral::SimulatedCentral(std::shared_ptr<Clock> c) : clock(std::move(c)) {}

std::shared_ptr<SimulatedCentral> SimulatedCentral::create(std::shared_ptr<Clock> clock, int adapters) {
  // The constructor is private, which rules out make_shared. The object must be owned by a
  // shared_ptr because adapters() calls shared_from_this.
  std::shared_ptr<SimulatedCentral> central(new SimulatedCentral(std::move(clock)));
  central->adapter_count_ = adapters;
  return central;
}

Result<std::vector<std::shared_ptr<BleAdapter>>> SimulatedCentral::adapters() {
  // The namespace is spelled out because the member fail, which adds a rule, hides the function
  // that builds an error.
  if (auto s = enter(SimOp::ListAdapters, {}); !s) return vellanes::fail(s.error());
  std::vector<std::shared_ptr<BleAdapter>> list;
  // The adapters differ in nothing: they share one device list and one scanning flag. A count of
  // zero gives an empty list, not an error.
  for (int i = 0; i < adapter_count_; ++i) list.push_back(std::make_shared<SimAdapter>(shared_from_this()));
  return list;
}

void SimulatedCentral::add_device(SimDeviceSetup setup) {
  auto device = std::make_shared<Device>();
  // The id and the discovered flag are read before setup is moved from. The id is the upper-case
  // address text, and lookups compare it exactly.
  device->id = address_text(setup.address);
  device->discovered = setup.discovered;
  device->setup = std::move(setup);
  std::lock_guard lock(mutex);
  devices.push_back(std::move(device));
}

void SimulatedCentral::power_off(const std::string& id) {
  std::lock_guard lock(mutex);
  for (auto& d : devices)
    if (d->id == id) {
      // Discovery is left as it was, so the device can still be listed; connect then fails on the
      // range check.
      d->in_range = false;
      d->connected = false;
      d->resolved = false;
    }
}

void SimulatedCentral::forget(const std::string& id) {
  std::lock_guard lock(mutex);
  for (auto& d : devices)
    if (d->id == id) d->forgotten = true;
}

void SimulatedCentral::fail(SimOp op, std::string message, int nth, std::string id) {
  std::lock_guard lock(mutex);
  rules_.push_back({op, std::move(id), nth, std::move(message), false});
}

void SimulatedCentral::hang(SimOp op, int nth, std::string id) {
  std::lock_guard lock(mutex);
  rules_.push_back({op, std::move(id), nth, {}, true});
}

Status SimulatedCentral::enter(SimOp op, const std::string& id) {
  std::optional<Rule> fired;
  {
    std::lock_guard lock(mutex);
    // Logged before the rules are tried, so calls that fail by injection appear too, for example
    // as "connect 0A:1B:2C:3D:4E:01".
    calls_.push_back(id.empty() ? std::string(op_name(op)) : fmt::format("{} {}", op_name(op), id));
    for (auto it = rules_.begin(); it != rules_.end(); ++it) {
      if (it->op != op || (!it->id.empty() && it->id != id)) continue;
      // Only matching calls count down. With nth = 3 the counter goes 2, 1, 0 and the third call
      // fails; the rule is then erased, so it fires once. The copy is taken first because erasing
      // invalidates the iterator, which is also why the loop ends here.
      if (--it->countdown == 0) {
        fired = *it;
        rules_.erase(it);
        break;
      }
    }
  }
  if (!fired) return success();
  if (fired->hang) {
    auto limit = limit_of(op);
    // Sleeping outside the lock keeps the central usable by other threads while this call hangs. A
    // hung write sleeps 5000 ms on the clock and returns "timed out after 5000 ms".
    clock->sleep_for(limit);
    return vellanes::fail(timed_out_text(limit));
  }
  return vellanes::fail(fired->message);
}

std::vector<SimulatedCentral::Write> SimulatedCentral::writes() const {
  std::lock_guard lock(mutex);
  return write_log;
}

void SimulatedCentral::on_write(std::function<void(const Write&)> hook) {
  std::lock_guard lock(mutex);
  write_hook = std::move(hook);
}

std::vector<std::string> SimulatedCentral::calls() const {
  std::lock_guard lock(mutex);
  return calls_;
}

bool SimulatedCentral::connected(const std::string& id) const {
  std::lock_guard lock(mutex);
  for (auto& d : devices)
    if (d->id == id) return d->connected;
  // An unknown id counts as not connected.
  return false;
}

bool SimulatedCentral::scanning() const {
  std::lock_guard lock(mutex);
  return is_scanning;
}

// ---- the printers of VELLANES_BLE_SIMULATOR=1 -------------------------------

std::shared_ptr<SimulatedCentral> make_demo_central(std::shared_ptr<Clock> clock) {
  auto central = SimulatedCentral::create(std::move(clock));
  auto issc = printer_characteristic(kIsscService, kIsscCharacteristic);
  auto generic = printer_characteristic(kPrinterService, kPrinterCharacteristic);
  // The demo addresses differ in the last byte alone, so address(0x03) has the id
  // "0A:1B:2C:3D:4E:03".
  auto address = [](std::uint8_t last) { return BluetoothAddress{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, last}; };
#if defined(VELLANES_TEST_HOOKS)
  const char* printers = std::getenv("VELLANES_BLE_SIMULATOR_PRINTERS");
  const bool no_printers = printers && std::string_view(printers) == "none";
#else
  const bool no_printers = false;
#endif
  if (!no_printers) {
    central->add_device({address(0x01), "TM-P20II", {kIsscService}, -52, {issc}});
    // These two advertise no service: a listed service of an earlier row
    // would take them before their names are tested.
    central->add_device({address(0x02), "STAR L200", {}, -61, {issc}});
    central->add_device({address(0x03), "MPT-II", {}, -67, {generic}});
    central->add_device({address(0x04), "BlueTooth Printer", {kPrinterService}, std::nullopt, {generic}});
  }
  central->add_device({address(0x05), "Kitchen Speaker", {}, -80, {}});
  central->add_device({address(0x06), std::nullopt, {kPrinterService}, -70, {generic}});
#if defined(VELLANES_TEST_HOOKS)
  // An empty variable must be skipped, since an empty id in a rule matches every device. The rule
  // fires once, so a second connection attempt gets past it.
  if (const char* id = std::getenv("VELLANES_BLE_SIMULATOR_FAIL_CONNECT"); id && *id)
    central->fail(SimOp::Connect, "the printer did not answer", 1, id);
  if (const char* path = std::getenv("VELLANES_BLE_SIMULATOR_OUTPUT"); path && *path) {
    central->on_write([file = std::string(path)](const SimulatedCentral::Write& w) {
      // The file is opened in append mode for each write and closed on leaving the lambda, so the
      // bytes of successive writes join up in order and can be read between writes. Binary mode
      // keeps printer bytes from being translated.
      std::ofstream out(file, std::ios::binary | std::ios::app);
      out.write(reinterpret_cast<const char*>(w.data.data()), static_cast<std::streamsize>(w.data.size()));
    });
  }
#endif
  return central;
}

}  // namespace vellanes::commands::bluetooth
