/*
 * Drives BlueZ over D-Bus with blocking GDBus calls and presents it as a central, its adapters and
 * their peripherals. make_bluez_central opens one connection and wraps it in a Shared, which is
 * passed from the central to adapters and on to peripherals, so the connection lives as long as
 * any of them. Adapters, devices and characteristics are found by reading the whole object tree
 * and selecting by interface and parent path. A caller scans, lists peripherals, connects,
 * discovers services and then writes. bus_has_bluez stands apart and tells whether the service is
 * running or can be started.
 */
#include "commands/bluetooth/ble_bluez.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace vellanes::commands::bluetooth {

namespace {

// The well-known bus name that call() addresses and bus_has_bluez looks for.
constexpr const char* kBluez = "org.bluez";
constexpr const char* kAdapterInterface = "org.bluez.Adapter1";
constexpr const char* kDeviceInterface = "org.bluez.Device1";
constexpr const char* kServiceInterface = "org.bluez.GattService1";
constexpr const char* kCharacteristicInterface = "org.bluez.GattCharacteristic1";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

// Owns one reference to a GVariant and drops it on destruction. The constructor takes over the
// caller's reference without adding one, so the caller must not unref the value afterwards.
struct VariantRef {
  GVariant* v = nullptr;
  VariantRef() = default;
  explicit VariantRef(GVariant* value) : v(value) {}
  VariantRef(VariantRef&& o) noexcept : v(std::exchange(o.v, nullptr)) {}
  VariantRef& operator=(VariantRef&& o) noexcept {
    // Swapping leaves the former value in the source, whose destructor then releases it. Assigning
    // over a filled entry therefore does not leak.
    std::swap(v, o.v);
    return *this;
  }
  VariantRef(const VariantRef&) = delete;
  ~VariantRef() {
    if (v) g_variant_unref(v);
  }
  GVariant* get() const { return v; }
};

using Connection = std::shared_ptr<GDBusConnection>;

// Takes over the caller's reference. A shared_ptr with a custom deleter runs it even for a null
// pointer, hence the check.
Connection adopt(GDBusConnection* c) {
  return Connection(c, [](GDBusConnection* p) {
    if (p) g_object_unref(p);
  });
}

// An empty address selects the system bus; any other is opened as a private connection.
Result<Connection> open_bus(const std::string& address) {
  GError* error = nullptr;
  GDBusConnection* c = nullptr;
  if (address.empty()) {
    // GDBus hands out one shared system bus connection per process, so calls to open_bus that
    // select this branch can receive the same object, each with its own reference.
    c = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  } else {
    c = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
  }
  if (!c) {
    // The text is copied into a std::string before the GError that owns it is freed.
    std::string text = error ? error->message : "cannot reach the bus";
    if (error) g_error_free(error);
    return fail(text);
  }
  // Losing the bus must not end the application.
  g_dbus_connection_set_exit_on_close(c, FALSE);
  return adopt(c);
}

// Compares the D-Bus error name sent by the other side. Local errors such as a timeout have no
// such name and give false, as does a null error.
bool is_error(const GError* error, const char* dbus_name) {
  if (!error || !g_dbus_error_is_remote_error(error)) return false;
  gchar* name = g_dbus_error_get_remote_error(error);
  bool same = name && std::string_view(name) == dbus_name;
  g_free(name);
  return same;
}

// Needs a non-null error and may alter it: stripping turns "GDBus.Error:org.bluez.Error.Failed:
// busy" into "busy". is_error no longer recognises the error after that, so callers test the name
// first. A local timeout is worded with the limit that ran out.
std::string error_text(GError* error, std::chrono::milliseconds limit) {
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return timed_out_text(limit);
  if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
  return error->message;
}

// Holds either a reply or an error, and frees whichever it has. Functions that read the error must
// do so while the outcome is alive.
struct CallOutcome {
  VariantRef reply;
  GError* error = nullptr;
  CallOutcome() = default;
  CallOutcome(CallOutcome&& o) noexcept : reply(std::move(o.reply)), error(std::exchange(o.error, nullptr)) {}
  ~CallOutcome() {
    if (error) g_error_free(error);
  }
  bool ok() const { return error == nullptr; }
};

// A method call on org.bluez. `parameters` is consumed when floating.
CallOutcome call(GDBusConnection* c, const std::string& path, const char* interface, const char* method,
                 GVariant* parameters, const char* reply_type, std::chrono::milliseconds timeout) {
  CallOutcome out;
  // With a reply type given, GDBus turns a reply of another signature into an error, so callers
  // can unpack with fixed format strings. On failure the reply is null and out.error is set.
  GVariant* reply = g_dbus_connection_call_sync(c, kBluez, path.c_str(), interface, method, parameters,
                                                reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(timeout.count()),
                                                nullptr, &out.error);
  out.reply = VariantRef(reply);
  return out;
}

// One object of GetManagedObjects: interface name → its properties.
struct ManagedObject {
  std::map<std::string, std::map<std::string, VariantRef>> interfaces;

  // Returns null when the interface or the property is absent, which string_of and strings_of
  // accept. The pointer leads into this object's map and is valid as long as the entry is.
  const VariantRef* property(const char* interface, const char* name) const {
    auto i = interfaces.find(interface);
    if (i == interfaces.end()) return nullptr;
    auto p = i->second.find(name);
    return p == i->second.end() ? nullptr : &p->second;
  }
  bool has(const char* interface) const { return interfaces.count(interface) != 0; }
};

std::map<std::string, std::map<std::string, VariantRef>> read_interfaces(GVariant* dict);

// Fetches all of BlueZ's objects in one call, keyed by object path. Adapters, devices, services
// and characteristics arrive mixed, and callers tell them apart by interface.
Result<std::map<std::string, ManagedObject>> managed_objects(GDBusConnection* c, std::chrono::milliseconds timeout) {
  auto out = call(c, "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", nullptr,
                  "(a{oa{sa{sv}}})", timeout);
  if (!out.ok()) return fail(error_text(out.error, timeout));
  std::map<std::string, ManagedObject> objects;
  GVariantIter* iter = nullptr;
  g_variant_get(out.reply.get(), "(a{oa{sa{sv}}})", &iter);
  const gchar* path = nullptr;
  GVariant* interfaces = nullptr;
  // In the format, & borrows the path from the reply, while @ yields a new reference. That is why
  // interfaces is released in each round and path is not; the reply stays alive in out throughout
  // the loop.
  while (g_variant_iter_next(iter, "{&o@a{sa{sv}}}", &path, &interfaces)) {
    objects[path].interfaces = read_interfaces(interfaces);
    g_variant_unref(interfaces);
  }
  g_variant_iter_free(iter);
  return objects;
}

// Each value unpacked as v comes with its own reference, which the VariantRef takes over. The map
// can therefore outlive the dictionary it was read from.
std::map<std::string, VariantRef> read_properties(GVariant* dict) {
  std::map<std::string, VariantRef> props;
  GVariantIter iter;
  g_variant_iter_init(&iter, dict);
  const gchar* name = nullptr;
  GVariant* value = nullptr;
  while (g_variant_iter_next(&iter, "{&sv}", &name, &value)) props[name] = VariantRef(value);
  return props;
}

std::map<std::string, std::map<std::string, VariantRef>> read_interfaces(GVariant* dict) {
  std::map<std::string, std::map<std::string, VariantRef>> result;
  GVariantIter iter;
  g_variant_iter_init(&iter, dict);
  const gchar* name = nullptr;
  GVariant* props = nullptr;
  while (g_variant_iter_next(&iter, "{&s@a{sv}}", &name, &props)) {
    result[name] = read_properties(props);
    g_variant_unref(props);
  }
  return result;
}

// Gives nullopt for a null pointer or another type. Object paths are accepted as well as strings,
// because properties such as Device, Service and Adapter hold paths.
std::optional<std::string> string_of(const VariantRef* v) {
  if (!v || !v->get()) return std::nullopt;
  if (!g_variant_is_of_type(v->get(), G_VARIANT_TYPE_STRING) &&
      !g_variant_is_of_type(v->get(), G_VARIANT_TYPE_OBJECT_PATH))
    return std::nullopt;
  return std::string(g_variant_get_string(v->get(), nullptr));
}

// A value that is absent or not an array of strings gives an empty list.
std::vector<std::string> strings_of(const VariantRef* v) {
  std::vector<std::string> out;
  if (!v || !v->get() || !g_variant_is_of_type(v->get(), G_VARIANT_TYPE_STRING_ARRAY)) return out;
  gsize n = 0;
  const gchar** items = g_variant_get_strv(v->get(), &n);
  for (gsize i = 0; i < n; ++i) out.emplace_back(items[i]);
  // g_variant_get_strv allocates just the array; the strings belong to the variant, so g_free on
  // the array is enough once they have been copied.
  g_free(items);
  return out;
}

// Entries that do not parse are left out, so the result can be shorter than the property.
std::vector<Uuid> uuids_of(const VariantRef* v) {
  std::vector<Uuid> out;
  for (const auto& text : strings_of(v))
    if (auto u = Uuid::parse(text)) out.push_back(*u);
  return out;
}

// Combines the flag names into a bit set: "read" with "notify" gives kRead | kNotify. Names not
// listed here are ignored.
unsigned flags_of(const VariantRef* v) {
  unsigned flags = 0;
  for (const auto& f : strings_of(v)) {
    if (f == "read") flags |= kRead;
    else if (f == "write-without-response") flags |= kWriteWithoutResponse;
    else if (f == "write") flags |= kWrite;
    else if (f == "notify") flags |= kNotify;
    else if (f == "indicate") flags |= kIndicate;
  }
  return flags;
}

// The state that the central, its adapters and its peripherals have in common. The mutex guards
// last_rssi alone; connection and options are set in the constructor.
struct Shared {
  Shared(Connection c, BluezOptions o) : connection(std::move(c)), options(o) {}
  Connection connection;
  BluezOptions options;
  GDBusConnection* bus() const { return connection.get(); }

  // BlueZ drops a device's signal strength when discovery ends; the last
  // value seen while scanning is kept here, by device path.
  std::mutex mutex;
  std::map<std::string, std::int16_t> last_rssi;

  void remember_rssi(const std::map<std::string, ManagedObject>& objects) {
    std::lock_guard lock(mutex);
    // A device without a current reading keeps its earlier entry. The type is checked first
    // because g_variant_get_int16 requires a value of that type.
    for (const auto& [path, object] : objects)
      if (auto* rssi = object.property(kDeviceInterface, "RSSI");
          rssi && g_variant_is_of_type(rssi->get(), G_VARIANT_TYPE_INT16))
        last_rssi[path] = g_variant_get_int16(rssi->get());
  }
  std::optional<std::int16_t> remembered_rssi(const std::string& path) {
    std::lock_guard lock(mutex);
    auto it = last_rssi.find(path);
    if (it == last_rssi.end()) return std::nullopt;
    return it->second;
  }
};

class BluezPeripheral final : public BlePeripheral {
 public:
  BluezPeripheral(std::shared_ptr<Shared> shared, std::string path, BluetoothAddress address)
      : shared_(std::move(shared)), path_(std::move(path)), address_(address) {}

  BluetoothAddress address() const override { return address_; }

  // Three outcomes: the properties, an empty optional when BlueZ no longer knows the device, or an
  // error for other failures such as a timeout.
  Result<std::optional<PeripheralProperties>> properties() override {
    auto limit = shared_->options.call_timeout;
    auto out = call(shared_->bus(), path_, kProperties, "GetAll", g_variant_new("(s)", kDeviceInterface),
                    "(a{sv})", limit);
    if (!out.ok()) {
      // The stack has forgotten the device.
      if (is_error(out.error, "org.freedesktop.DBus.Error.UnknownObject") ||
          is_error(out.error, "org.freedesktop.DBus.Error.UnknownMethod") ||
          is_error(out.error, "org.freedesktop.DBus.Error.InvalidArgs"))
        return std::optional<PeripheralProperties>();
      return fail(error_text(out.error, limit));
    }
    GVariant* dict = g_variant_get_child_value(out.reply.get(), 0);
    auto props = read_properties(dict);
    // read_properties took references of its own, so the dictionary can go before the values are
    // used.
    g_variant_unref(dict);
    auto find = [&](const char* name) -> const VariantRef* {
      auto it = props.find(name);
      return it == props.end() ? nullptr : &it->second;
    };
    PeripheralProperties p;
    p.local_name = string_of(find("Name"));
    p.services = uuids_of(find("UUIDs"));
    // A live reading wins. Without one, the value stop_scan saved for this path is used, and rssi
    // stays empty if there is none.
    if (auto* rssi = find("RSSI"); rssi && g_variant_is_of_type(rssi->get(), G_VARIANT_TYPE_INT16))
      p.rssi = g_variant_get_int16(rssi->get());
    else
      p.rssi = shared_->remembered_rssi(path_);
    return std::optional<PeripheralProperties>(std::move(p));
  }

  Result<bool> is_connected() override { return boolean_property("Connected"); }

  // A device that is already connected counts as success, so calling this again does no harm.
  Status connect() override {
    auto limit = shared_->options.connect_timeout;
    auto out = call(shared_->bus(), path_, kDeviceInterface, "Connect", nullptr, "()", limit);
    // The error name has to be tested before error_text strips it from the message.
    if (out.ok() || is_error(out.error, "org.bluez.Error.AlreadyConnected")) return success();
    std::string text = error_text(out.error, limit);
    if (g_error_matches(out.error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
      // Call the attempt off so that a late connection does not stay open.
      auto cancel = call(shared_->bus(), path_, kDeviceInterface, "Disconnect", nullptr, "()",
                         shared_->options.call_timeout);
      (void)cancel;
    }
    return fail(text);
  }

  // Requires a connected device, since BlueZ resolves services after connecting. Waits for that by
  // polling, then rebuilds the characteristic list from the object tree. On failure the previous
  // list stays as it was.
  Status discover_services() override {
    auto limit = shared_->options.discovery_timeout;
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      // Resolved is tested before the link and the deadline, so services that become ready during
      // the last sleep still count.
      auto resolved = boolean_property("ServicesResolved");
      if (!resolved) return fail(resolved.error());
      if (resolved.value()) break;
      auto connected = boolean_property("Connected");
      if (!connected) return fail(connected.error());
      // Without a link the services will not resolve, so this fails at once and does not wait out
      // the limit.
      if (!connected.value()) return fail("the device disconnected");
      // With a limit of 1000 ms and a poll of 300 ms, and calls that take no time, the checks fall
      // at 0, 300, 600, 900 and 1200 ms, and the last one gives up. The limit can thus be overrun
      // by a poll and the calls.
      if (std::chrono::steady_clock::now() >= deadline) return fail(timed_out_text(limit));
      std::this_thread::sleep_for(shared_->options.resolve_poll);
    }
    auto objects = managed_objects(shared_->bus(), shared_->options.call_timeout);
    if (!objects) return fail(objects.error());
    // Maps service paths to UUIDs for this device. It must be complete before the characteristics
    // are read, because they name their service by path.
    std::map<std::string, Uuid> services;
    for (const auto& [path, object] : objects.value()) {
      if (!object.has(kServiceInterface)) continue;
      // The tree covers all devices, so services of others are dropped here. A service without a
      // Device property compares unequal to path_ and is dropped too.
      if (string_of(object.property(kServiceInterface, "Device")) != path_) continue;
      if (auto u = Uuid::parse(string_of(object.property(kServiceInterface, "UUID")).value_or("")))
        services[path] = *u;
    }
    std::vector<Characteristic> found;  // the map's path order is the handle order
    for (const auto& [path, object] : objects.value()) {
      if (!object.has(kCharacteristicInterface)) continue;
      // A characteristic under /org/bluez/hci0/dev_X/service0010 is kept if that path was
      // collected above, which also confines the list to this device.
      auto service = services.find(string_of(object.property(kCharacteristicInterface, "Service")).value_or(""));
      if (service == services.end()) continue;
      auto u = Uuid::parse(string_of(object.property(kCharacteristicInterface, "UUID")).value_or(""));
      if (!u) continue;
      // The object path becomes the handle, and write() later sends its call to it.
      found.push_back({*u, service->second, flags_of(object.property(kCharacteristicInterface, "Flags")), path});
    }
    // Taken after the bus calls are done, so characteristics() does not wait for D-Bus.
    std::lock_guard lock(mutex_);
    characteristics_ = std::move(found);
    return success();
  }

  // Returns a copy, which a later discovery does not change. It is empty until discover_services
  // has succeeded on this object.
  std::vector<Characteristic> characteristics() override {
    std::lock_guard lock(mutex_);
    return characteristics_;
  }

  // The characteristic's handle must be a path found by discover_services; the call goes to that
  // object and not to the device.
  Status write(const Characteristic& characteristic, std::span<const std::uint8_t> data,
               WriteType type) override {
    auto limit = shared_->options.write_timeout;
    // Copies the bytes, so the caller's span need not outlive this statement. The new value is
    // floating and is consumed by the g_variant_new below.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, data.data(), data.size(), 1);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "type",
                          g_variant_new_string(type == WriteType::WithResponse ? "request" : "command"));
    auto out = call(shared_->bus(), characteristic.handle, kCharacteristicInterface, "WriteValue",
                    g_variant_new("(@aya{sv})", bytes, &options), "()", limit);
    if (!out.ok()) return fail(error_text(out.error, limit));
    return success();
  }

  Status disconnect() override {
    auto limit = shared_->options.call_timeout;
    auto out = call(shared_->bus(), path_, kDeviceInterface, "Disconnect", nullptr, "()", limit);
    if (!out.ok()) return fail(error_text(out.error, limit));
    return success();
  }

 private:
  // Asks BlueZ afresh on each call, with no caching, which the polling in discover_services
  // depends on. A value of another type reads as false, while a failed call is an error.
  Result<bool> boolean_property(const char* name) {
    auto limit = shared_->options.call_timeout;
    auto out = call(shared_->bus(), path_, kProperties, "Get", g_variant_new("(ss)", kDeviceInterface, name),
                    "(v)", limit);
    if (!out.ok()) return fail(error_text(out.error, limit));
    GVariant* value = nullptr;
    // Unpacking v gives a new reference to the inner value, hence the unref below.
    g_variant_get(out.reply.get(), "(v)", &value);
    bool result = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    g_variant_unref(value);
    return result;
  }

  std::shared_ptr<Shared> shared_;
  std::string path_;
  BluetoothAddress address_;
  // Guards characteristics_, which discovery replaces and characteristics() copies.
  std::mutex mutex_;
  std::vector<Characteristic> characteristics_;
};

// One Bluetooth controller, identified by its object path. It keeps no device list; peripherals()
// reads the tree anew.
class BluezAdapter final : public BleAdapter {
 public:
  BluezAdapter(std::shared_ptr<Shared> shared, std::string path) : shared_(std::move(shared)), path_(std::move(path)) {}

  Status start_scan() override {
    auto limit = shared_->options.call_timeout;
    // Low energy only; no service filter. Older stacks without filters
    // scan everything, which serves as well.
    GVariantBuilder filter;
    // The filter is set before discovery starts so that it applies from the first result.
    g_variant_builder_init(&filter, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&filter, "{sv}", "Transport", g_variant_new_string("le"));
    auto filtered = call(shared_->bus(), path_, kAdapterInterface, "SetDiscoveryFilter",
                         g_variant_new("(a{sv})", &filter), "()", limit);
    (void)filtered;
    auto out = call(shared_->bus(), path_, kAdapterInterface, "StartDiscovery", nullptr, "()", limit);
    if (!out.ok()) return fail(error_text(out.error, limit));
    return success();
  }

  // Stores the signal strengths and then ends discovery. In the other order BlueZ would already
  // have dropped them.
  Status stop_scan() override {
    auto limit = shared_->options.call_timeout;
    // If the tree cannot be read, the strengths are not updated but the scan is still stopped.
    if (auto seen = managed_objects(shared_->bus(), limit)) shared_->remember_rssi(seen.value());
    auto out = call(shared_->bus(), path_, kAdapterInterface, "StopDiscovery", nullptr, "()", limit);
    if (!out.ok()) return fail(error_text(out.error, limit));
    return success();
  }

  // Lists the devices BlueZ holds for this adapter, which can include ones known from before the
  // scan. Each call makes new objects whose characteristic lists start empty, so connect, discover
  // and write should go through the same one.
  Result<std::vector<std::shared_ptr<BlePeripheral>>> peripherals() override {
    auto objects = managed_objects(shared_->bus(), shared_->options.call_timeout);
    if (!objects) return fail(objects.error());
    std::vector<std::shared_ptr<BlePeripheral>> list;
    for (const auto& [path, object] : objects.value()) {
      if (!object.has(kDeviceInterface)) continue;
      // With two controllers the tree holds the devices of both; this keeps the ones whose Adapter
      // is this path.
      if (string_of(object.property(kDeviceInterface, "Adapter")) != path_) continue;
      auto address = parse_address(string_of(object.property(kDeviceInterface, "Address")).value_or(""));
      // A device whose address does not parse is left out and does not fail the whole list.
      if (!address) continue;
      list.push_back(std::make_shared<BluezPeripheral>(shared_, path, *address));
    }
    return list;
  }

 private:
  std::shared_ptr<Shared> shared_;
  std::string path_;
};

class BluezCentral final : public BleCentral {
 public:
  explicit BluezCentral(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  // No adapter gives an empty list and not an error; errors come from the bus call. The order
  // follows the object paths, so hci0 precedes hci1.
  Result<std::vector<std::shared_ptr<BleAdapter>>> adapters() override {
    auto objects = managed_objects(shared_->bus(), shared_->options.call_timeout);
    if (!objects) return fail(objects.error());
    std::vector<std::shared_ptr<BleAdapter>> list;
    for (const auto& [path, object] : objects.value())
      if (object.has(kAdapterInterface)) list.push_back(std::make_shared<BluezAdapter>(shared_, path));
    return list;
  }

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace

// Fails if the bus cannot be opened, but does not ask whether BlueZ is there. That shows in the
// first call, or beforehand through bus_has_bluez.
Result<std::shared_ptr<BleCentral>> make_bluez_central(const std::string& bus_address, BluezOptions options) {
  auto bus = open_bus(bus_address);
  if (!bus) return fail(bus.error());
  auto shared = std::make_shared<Shared>(bus.value(), options);
  return std::shared_ptr<BleCentral>(std::make_shared<BluezCentral>(std::move(shared)));
}

// True if BlueZ runs now or the bus can start it on demand. A failure to open the bus or to list
// the names gives false, so the caller needs no error handling.
bool bus_has_bluez(const std::string& bus_address) {
  auto bus = open_bus(bus_address);
  if (!bus) return false;
  GError* error = nullptr;
  GVariant* owned = g_dbus_connection_call_sync(bus.value().get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", kBluez),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
  if (owned) {
    // The format b writes a gboolean, which is the size of an int; a C++ bool would be too small.
    gboolean has = FALSE;
    g_variant_get(owned, "(b)", &has);
    g_variant_unref(owned);
    if (has) return true;
  } else {
    // Frees the error and resets the pointer to null, as GLib requires before error is passed to
    // another call.
    g_clear_error(&error);
  }
  // Having no owner does not settle it: a service listed as activatable is started by the bus when
  // a call is sent to it.
  GVariant* names = g_dbus_connection_call_sync(bus.value().get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ListActivatableNames", nullptr,
                                                G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
  if (!names) {
    g_clear_error(&error);
    return false;
  }
  bool found = false;
  GVariantIter* iter = nullptr;
  const gchar* name = nullptr;
  g_variant_get(names, "(as)", &iter);
  // The borrowed names point into the reply, so names is released after the loop and the strings
  // are not freed.
  while (g_variant_iter_next(iter, "&s", &name))
    if (std::string_view(name) == kBluez) found = true;
  g_variant_iter_free(iter);
  g_variant_unref(names);
  return found;
}

}  // namespace vellanes::commands::bluetooth
