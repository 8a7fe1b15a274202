/*
 * Scans for Bluetooth LE receipt printers, links to one, reports its status and sends it print
 * data in chunks. A public command, status apart, writes its first log record, then takes the
 * cell's mutex through locked() and runs a *_locked body, whose thrown exceptions come back as
 * error results. The bodies share BluetoothState: connecting fills the stored printer, printing
 * and status read it, disconnecting clears it. Connecting starts no scan, so the adapter must
 * already know the device. The *_async forms post the same bodies to the cell's serial thread,
 * which the first post starts and the cell's destructor ends.
 */
#include "commands/bluetooth/bluetooth.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <thread>

#include <fmt/format.h>

#include "commands/bluetooth/bluetooth_state.hpp"
#include "shell/core/logging.hpp"

namespace vellanes::commands::bluetooth {

namespace {

// The tests compare this target exactly, so their copy has to change with it.
constexpr std::string_view kTarget = "vellane_lib::commands::bluetooth";
// A scan holds the lock for this whole window, so any other command issued meanwhile waits it out
// too.
constexpr std::chrono::milliseconds kScanWindow{5'000};

// One body serves both JSON types. The order of the assignments is the key order of the ordered
// form, and a missing rssi is written as null so that the key stays present.
template <class Json>
void info_to_json(Json& j, const BluetoothPrinterInfo& p) {
  j = Json::object();
  j["id"] = p.id;
  j["name"] = p.name;
  j["language"] = p.language;
  j["codepage_mapping"] = p.codepage_mapping;
  if (p.rssi)
    j["rssi"] = *p.rssi;
  else
    j["rssi"] = nullptr;
}

template <class Json>
void status_to_json(Json& j, const BluetoothStatus& s) {
  j = Json::object();
  j["is_connected"] = s.is_connected;
  // The nested record goes through its own to_json for the same Json type, so its keys keep their
  // order as well.
  if (s.connected_device)
    j["connected_device"] = Json(*s.connected_device);
  else
    j["connected_device"] = nullptr;
  j["is_scanning"] = s.is_scanning;
}

// Runs a command body so that nothing it throws crosses the command boundary.
template <class F>
auto guarded(F&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const std::exception& e) {
    // The return type is that of the body, so one wrapper serves bodies returning a Result and
    // those returning a Status.
    return fail(e.what());
  } catch (...) {
    return fail("unknown error");
  }
}

// Clears the scanning flag however the scan ends.
class ScanningFlag {
 public:
  // Holds a reference, so the state must outlive the guard.
  explicit ScanningFlag(BluetoothState& state) : state_(state) { state_.is_scanning = true; }
  // Runs even after scan_locked has cleared the flag itself; clearing it twice changes nothing.
  ~ScanningFlag() { state_.is_scanning = false; }
  ScanningFlag(const ScanningFlag&) = delete;
  ScanningFlag& operator=(const ScanningFlag&) = delete;

 private:
  BluetoothState& state_;
};

// Closes a connection just opened unless the attempt got through.
class OpenedConnection {
 public:
  explicit OpenedConnection(std::shared_ptr<BlePeripheral> peripheral) : peripheral_(std::move(peripheral)) {}
  ~OpenedConnection() {
    // Reached with a pointer on each early return after the link was opened. The outcome is
    // dropped, because the caller is already getting the error that ended the attempt.
    if (peripheral_) (void)peripheral_->disconnect();
  }
  // With the pointer empty, the destructor leaves the link open.
  void keep() { peripheral_.reset(); }
  OpenedConnection(const OpenedConnection&) = delete;
  OpenedConnection& operator=(const OpenedConnection&) = delete;

 private:
  std::shared_ptr<BlePeripheral> peripheral_;
};

// A query that fails counts as not connected, so printing refuses, status shows no device and
// disconnecting goes straight to clearing the state.
bool reports_connected(BlePeripheral& peripheral) {
  auto connected = peripheral.is_connected();
  return connected.ok() && connected.value();
}

// Called with the lock held.
Result<std::shared_ptr<BleAdapter>> get_adapter(BluetoothStateCell& cell) {
  auto& state = cell.state;
  // Only an adapter that was found is kept; after a failure the next command asks the backend
  // again.
  if (state.adapter) return state.adapter;
  auto adapters = cell.central->adapters();
  if (!adapters) return fail(fmt::format("Failed to get Bluetooth adapters: {}", adapters.error()));
  if (adapters.value().empty()) return fail("No Bluetooth adapter found");
  state.adapter = adapters.value().front();
  return state.adapter;
}

// Compares ids as exact text, case included, and returns null when none matches.
std::shared_ptr<BlePeripheral> find_peripheral_by_id(const std::vector<std::shared_ptr<BlePeripheral>>& peripherals,
                                                     const std::string& device_id) {
  for (const auto& p : peripherals)
    if (p->id() == device_id) return p;
  return nullptr;
}

// Makes its own strings from the profile's texts, so the record does not depend on the profile's
// lifetime.
BluetoothPrinterInfo make_info(std::string id, std::string name, const PrinterProfile& profile,
                               std::optional<std::int16_t> rssi) {
  return BluetoothPrinterInfo{std::move(id), std::move(name), std::string(profile.language),
                              std::string(profile.codepage_mapping), rssi};
}

// ---- the bodies, run with the lock held ----------------------------------------

Result<std::vector<BluetoothPrinterInfo>> scan_locked(BluetoothStateCell& cell) {
  auto& state = cell.state;
  // Checked before the guard is built, since the guard's destructor would otherwise clear a flag
  // that this call did not set.
  if (state.is_scanning) return fail("Scan already in progress");
  ScanningFlag scanning(state);

  auto adapter = get_adapter(cell);
  if (!adapter) return fail(adapter.error());
  if (auto started = adapter.value()->start_scan(); !started)
    return fail(fmt::format("Failed to start scan: {}", started.error()));

  // The adapter gathers devices while this thread sleeps with the lock held.
  cell.clock->sleep_for(kScanWindow);

  // What was discovered can still be listed, so a failed stop is logged and the scan goes on.
  if (auto stopped = adapter.value()->stop_scan(); !stopped)
    log::warn(kTarget, fmt::format("Failed to stop scan: {}", stopped.error()));
  state.is_scanning = false;

  auto peripherals = adapter.value()->peripherals();
  if (!peripherals) return fail(fmt::format("Failed to get peripherals: {}", peripherals.error()));

  std::vector<BluetoothPrinterInfo> found;
  for (const auto& peripheral : peripherals.value()) {
    auto properties = peripheral->properties();
    // Two separate cases: the read failed, or it succeeded but there are no properties. Either way
    // only this device is skipped, not the scan.
    if (!properties || !properties.value()) continue;
    const auto& props = *properties.value();
    // Devices without a name are not listed even if a service would match; connect_locked does
    // accept them, under the name "Unknown".
    if (!props.local_name || props.local_name->empty()) continue;
    const PrinterProfile* profile = match_printer_profile(*props.local_name, props.services);
    if (!profile) continue;
    auto info = make_info(peripheral->id(), *props.local_name, *profile, props.rssi);
    // Logged before the move below, after which the strings in info can no longer be relied on.
    log::debug(kTarget, fmt::format("📡 BLUETOOTH - Found printer: {} ({}), language: {}", info.name, info.id,
                                    info.language));
    found.push_back(std::move(info));
  }
  log::info(kTarget, fmt::format("📡 BLUETOOTH - Scan complete, found {} printer(s)", found.size()));
  return found;
}

// Everything that can be refused is tried on locals first, and the state is written only at the
// end. A failed attempt therefore leaves the stored fields as they were, so the previous printer
// can still be stored although its link was closed at the start.
Result<BluetoothPrinterInfo> connect_locked(BluetoothStateCell& cell, const std::string& device_id) {
  auto& state = cell.state;
  // A new connection first lets go of the stored printer, even when it is
  // the same device; failures here are of no consequence.
  if (state.peripheral && reports_connected(*state.peripheral)) (void)state.peripheral->disconnect();

  auto adapter = get_adapter(cell);
  if (!adapter) return fail(adapter.error());
  auto peripherals = adapter.value()->peripherals();
  if (!peripherals) return fail(fmt::format("Failed to get peripherals: {}", peripherals.error()));
  auto device = find_peripheral_by_id(peripherals.value(), device_id);
  if (!device) return fail(fmt::format("Device {} not found", device_id));

  if (auto connected = device->connect(); !connected)
    return fail(fmt::format("Failed to connect: {}", connected.error()));
  // From here on a failed attempt must not leave the link open.
  OpenedConnection opened(device);
  log::info(kTarget, "🔗 BLUETOOTH - Connected, discovering services...");

  if (auto discovered = device->discover_services(); !discovered)
    return fail(fmt::format("Failed to discover services: {}", discovered.error()));
  auto properties = device->properties();
  if (!properties) return fail(fmt::format("Failed to get properties: {}", properties.error()));
  if (!properties.value()) return fail("No properties available");
  const auto& props = *properties.value();

  // Only a missing name is replaced; an empty one stays empty. The services can still find a
  // profile for either.
  std::string name = props.local_name.value_or("Unknown");
  const PrinterProfile* profile = match_printer_profile(name, props.services);
  if (!profile) return fail("No compatible profile found for this device");

  auto characteristics = device->characteristics();
  // The profile may have been chosen by name alone, so the device must still prove that it has the
  // characteristic to print to.
  auto it = std::find_if(characteristics.begin(), characteristics.end(),
                         [&](const Characteristic& c) { return c.uuid == profile->characteristic_uuid; });
  if (it == characteristics.end()) return fail("Print characteristic not found");

  auto info = make_info(device_id, name, *profile, props.rssi);
  // The state gets its own copies of the characteristic and profile: the iterator points into a
  // local vector, and changes to the stored profile must not reach the one it was matched from.
  state.peripheral = device;
  state.characteristic = *it;
  state.profile = *profile;
  state.connected_device = info;
  // Comes after the copies above, so an exception in one of them still closes the link.
  opened.keep();
  log::info(kTarget, fmt::format("✅ BLUETOOTH - Successfully connected to {} ({})", info.name, device_id));
  return info;
}

Status disconnect_locked(BluetoothStateCell& cell) {
  auto& state = cell.state;
  // With no printer stored, or a link that has already dropped, only the clearing remains, so
  // disconnecting twice succeeds.
  if (state.peripheral && reports_connected(*state.peripheral)) {
    // Returning before the resets keeps the printer stored and usable when the link could not be
    // closed.
    if (auto done = state.peripheral->disconnect(); !done)
      return fail(fmt::format("Failed to disconnect: {}", done.error()));
  }
  state.peripheral.reset();
  state.characteristic.reset();
  state.profile.reset();
  state.connected_device.reset();
  log::info(kTarget, "✅ BLUETOOTH - Disconnected successfully");
  return success();
}

Result<BluetoothStatus> status_locked(BluetoothStateCell& cell) {
  auto& state = cell.state;
  BluetoothStatus status;
  status.is_connected = state.peripheral && reports_connected(*state.peripheral);
  // The stored record can outlive its link, so it is shown only while the link is up.
  if (status.is_connected) status.connected_device = state.connected_device;
  status.is_scanning = state.is_scanning;
  return status;
}

// Sends the data piece by piece and stops at the first failed write, when earlier chunks have
// already gone out. The checks run in a fixed order, and the first one to fail decides the error
// text.
Status print_locked(BluetoothStateCell& cell, const std::vector<std::uint8_t>& data) {
  auto& state = cell.state;
  if (!state.peripheral) return fail("No printer connected");
  if (!state.characteristic) return fail("Print characteristic not available");
  if (!state.profile) return fail("Profile not available");
  if (!reports_connected(*state.peripheral)) return fail("Printer is disconnected");

  // A chunk size of 0 becomes 1, which keeps the division below defined.
  const std::size_t chunk_size = static_cast<std::size_t>(std::max<std::uint64_t>(state.profile->chunk_size, 1));
  // Rounds up: 250 bytes in chunks of 100 give (250 + 99) / 100 = 3. No data gives 0 chunks, and
  // the job succeeds without a write.
  const std::size_t total = (data.size() + chunk_size - 1) / chunk_size;
  const std::chrono::milliseconds pause(state.profile->chunk_delay_ms);
  for (std::size_t index = 0; index < total; ++index) {
    const std::size_t offset = index * chunk_size;
    // The last chunk takes what is left: for 250 bytes, index 2 starts at 200 and gets min(100,
    // 50) = 50.
    const std::size_t size = std::min(chunk_size, data.size() - offset);
    const std::size_t number = index + 1;
    log::debug(kTarget, fmt::format("🖨️ BLUETOOTH - Sending chunk {}/{} ({} bytes)", number, total, size));
    std::span<const std::uint8_t> chunk(data.data() + offset, size);
    if (auto written = state.peripheral->write(*state.characteristic, chunk, WriteType::WithResponse); !written)
      return fail(fmt::format("Failed to write chunk {}: {}", number, written.error()));
    // The pause follows the last chunk too, and the lock stays held through it so that no other
    // job can slip in between chunks.
    if (pause.count() != 0) cell.clock->sleep_for(pause);
  }
  log::info(kTarget, "✅ BLUETOOTH - Print job sent successfully");
  return success();
}

// Takes the lock and runs a body.
template <class F>
auto locked(BluetoothStateCell& cell, F&& body) -> decltype(body()) {
  // Held until guarded() has turned any exception into a result. The mutex is not recursive, so a
  // body must not call a public command on the same cell.
  std::lock_guard lock(cell.mutex);
  return guarded(body);
}

// The announcements are made outside the lock, so a command that has to wait its turn shows in the
// log at once.
void announce_scan() { log::info(kTarget, "📡 BLUETOOTH - Starting scan for printers"); }
void announce_connect(const std::string& id) {
  log::info(kTarget, fmt::format("🔗 BLUETOOTH - Connecting to device: {}", id));
}
void announce_disconnect() { log::info(kTarget, "🔌 BLUETOOTH - Disconnecting..."); }
void announce_print(std::size_t length) {
  log::info(kTarget, fmt::format("🖨️ BLUETOOTH - Printing {} bytes", length));
}

}  // namespace

// ---- records -----------------------------------------------------------------

void to_json(ordered_json& j, const BluetoothPrinterInfo& p) { info_to_json(j, p); }
void to_json(json& j, const BluetoothPrinterInfo& p) { info_to_json(j, p); }
void to_json(ordered_json& j, const BluetoothStatus& s) { status_to_json(j, s); }
void to_json(json& j, const BluetoothStatus& s) { status_to_json(j, s); }

// ---- the cell and its serial thread ---------------------------------------------

struct BluetoothStateCell::SerialQueue {
  // Guards the queue's own fields. It is separate from the cell's mutex, so posting does not wait
  // for a running command.
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  // Set by the cell's destructor and never cleared.
  bool stopping = false;
  std::thread thread;

  // Owns a reference to the queue, because a job may destroy the cell while this loop still needs
  // the mutex and the deque.
  static void run(std::shared_ptr<SerialQueue> self) {
    std::unique_lock lock(self->mutex);
    for (;;) {
      self->wake.wait(lock, [&] { return self->stopping || !self->jobs.empty(); });
      // The wait ended without a job, so stopping must be set. Jobs still queued at that point are
      // run before the thread ends.
      if (self->jobs.empty()) return;
      auto job = std::move(self->jobs.front());
      self->jobs.pop_front();
      // Run unlocked, so callers, and the job itself, can post more in the meantime.
      lock.unlock();
      // The command body is guarded already, but the caller's callback may throw, and an exception
      // leaving the thread would end the program.
      try {
        job();
      } catch (...) {
      }
      // The job may hold the last reference to the cell; let it go before
      // the queue's lock is taken again.
      job = nullptr;
      lock.lock();
    }
  }
};

BluetoothStateCell::BluetoothStateCell(std::shared_ptr<BleCentral> c, std::shared_ptr<Clock> k)
    : central(std::move(c)), clock(std::move(k)), queue_(std::make_shared<SerialQueue>()) {}

BluetoothStateCell::~BluetoothStateCell() {
  {
    // Changed under the lock, so the worker cannot miss it between testing its condition and going
    // to sleep.
    std::lock_guard lock(queue_->mutex);
    queue_->stopping = true;
  }
  queue_->wake.notify_all();
  // Not joinable here means that no job was ever posted.
  if (queue_->thread.joinable()) {
    if (queue_->thread.get_id() == std::this_thread::get_id())
      queue_->thread.detach();  // the last job let go of the cell; the thread ends on its own
    else
      queue_->thread.join();
  }
}

void BluetoothStateCell::post(std::function<void()> job) {
  std::lock_guard lock(queue_->mutex);
  queue_->jobs.push_back(std::move(job));
  // Done under the lock, so two first posts cannot both start a thread. The thread gets its own
  // copy of the shared pointer.
  if (!queue_->thread.joinable()) queue_->thread = std::thread(&SerialQueue::run, queue_);
  queue_->wake.notify_one();
}

SharedBluetoothState create_bluetooth_state(std::shared_ptr<BleCentral> central, std::shared_ptr<Clock> clock) {
  return std::make_shared<BluetoothStateCell>(std::move(central), std::move(clock));
}

// ---- the commands ----------------------------------------------------------------

Result<std::vector<BluetoothPrinterInfo>> scan_bluetooth_printers(const SharedBluetoothState& state) {
  announce_scan();
  // Capturing by reference is enough here, because the body finishes before this call returns.
  return locked(*state, [&] { return scan_locked(*state); });
}

Result<BluetoothPrinterInfo> connect_bluetooth_printer(const SharedBluetoothState& state,
                                                       const std::string& device_id) {
  announce_connect(device_id);
  return locked(*state, [&] { return connect_locked(*state, device_id); });
}

Status disconnect_bluetooth_printer(const SharedBluetoothState& state) {
  announce_disconnect();
  return locked(*state, [&] { return disconnect_locked(*state); });
}

Result<BluetoothStatus> get_bluetooth_connection_status(const SharedBluetoothState& state) {
  return locked(*state, [&] { return status_locked(*state); });
}

Status print_bluetooth(const SharedBluetoothState& state, const std::vector<std::uint8_t>& data) {
  announce_print(data.size());
  return locked(*state, [&] { return print_locked(*state, data); });
}

void scan_bluetooth_printers_async(const SharedBluetoothState& state, Done<std::vector<BluetoothPrinterInfo>> done) {
  announce_scan();
  // The job's copy of the shared pointer keeps the cell alive until it has run. The lock is
  // released before done is called, so a callback may issue further commands.
  state->post([state, done = std::move(done)] { done(locked(*state, [&] { return scan_locked(*state); })); });
}

void connect_bluetooth_printer_async(const SharedBluetoothState& state, std::string device_id,
                                     Done<BluetoothPrinterInfo> done) {
  announce_connect(device_id);
  state->post([state, id = std::move(device_id), done = std::move(done)] {
    done(locked(*state, [&] { return connect_locked(*state, id); }));
  });
}

void disconnect_bluetooth_printer_async(const SharedBluetoothState& state, Done<Unit> done) {
  announce_disconnect();
  state->post([state, done = std::move(done)] { done(locked(*state, [&] { return disconnect_locked(*state); })); });
}

void get_bluetooth_connection_status_async(const SharedBluetoothState& state, Done<BluetoothStatus> done) {
  state->post([state, done = std::move(done)] { done(locked(*state, [&] { return status_locked(*state); })); });
}

void print_bluetooth_async(const SharedBluetoothState& state, std::vector<std::uint8_t> data, Done<Unit> done) {
  // The size is read before the bytes are moved into the job, which then owns them; the caller
  // need not keep them.
  announce_print(data.size());
  state->post([state, data = std::move(data), done = std::move(done)] {
    done(locked(*state, [&] { return print_locked(*state, data); }));
  });
}

}  // namespace vellanes::commands::bluetooth
