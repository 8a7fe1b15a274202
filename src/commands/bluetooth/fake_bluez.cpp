/*
 * Plays the BlueZ daemon on a test bus: a thread with its own GLib main loop claims org.bluez,
 * exports adapter, device and GATT objects, and answers method calls from an in-memory property
 * tree. Devices queued by the test enter that tree on StartDiscovery; Connect, Disconnect and
 * StopDiscovery then change their properties, and WriteValue stores the bytes. The test thread
 * reads the recorded calls, writes and connection state through accessors that share one mutex
 * with the loop's callbacks. No signals are emitted, so a client learns of changes by reading the
 * tree or the properties.
 */
#include "commands/bluetooth/fake_bluez.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace vellanes::commands::bluetooth::testing_support {

namespace {

constexpr const char* kAdapterPath = "/org/bluez/hci0";

// GDBus takes the method signatures and property types from this XML, so a new method or property
// needs an entry here as well as handling in Impl. A property listed here may still be absent from
// an object; on_get() then answers with an error.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.DBus.ObjectManager">
    <method name="GetManagedObjects"><arg type="a{oa{sa{sv}}}" direction="out"/></method>
  </interface>
  <interface name="org.bluez.Adapter1">
    <method name="StartDiscovery"/>
    <method name="StopDiscovery"/>
    <method name="SetDiscoveryFilter"><arg type="a{sv}" direction="in"/></method>
    <property name="Address" type="s" access="read"/>
    <property name="Powered" type="b" access="read"/>
  </interface>
  <interface name="org.bluez.Device1">
    <method name="Connect"/>
    <method name="Disconnect"/>
    <property name="Address" type="s" access="read"/>
    <property name="Name" type="s" access="read"/>
    <property name="UUIDs" type="as" access="read"/>
    <property name="RSSI" type="n" access="read"/>
    <property name="Connected" type="b" access="read"/>
    <property name="ServicesResolved" type="b" access="read"/>
    <property name="Adapter" type="o" access="read"/>
  </interface>
  <interface name="org.bluez.GattService1">
    <property name="UUID" type="s" access="read"/>
    <property name="Device" type="o" access="read"/>
    <property name="Primary" type="b" access="read"/>
  </interface>
  <interface name="org.bluez.GattCharacteristic1">
    <method name="WriteValue">
      <arg name="value" type="ay" direction="in"/>
      <arg name="options" type="a{sv}" direction="in"/>
    </method>
    <property name="UUID" type="s" access="read"/>
    <property name="Service" type="o" access="read"/>
    <property name="Flags" type="as" access="read"/>
  </interface>
</node>)";

// New GVariants start with a floating reference; sinking it gives the property map a reference of
// its own, which has to be released with g_variant_unref.
GVariant* owned(GVariant* v) { return g_variant_ref_sink(v); }

// The pointers are borrowed from items, which is enough because GLib copies the strings. The
// explicit length makes a terminating null unnecessary.
GVariant* strv(const std::vector<std::string>& items) {
  std::vector<const gchar*> raw;
  for (const auto& s : items) raw.push_back(s.c_str());
  return g_variant_new_strv(raw.data(), static_cast<gssize>(raw.size()));
}

// Object paths may not contain colons, so 0A:1B:2C:3D:4E:5F becomes
// /org/bluez/hci0/dev_0A_1B_2C_3D_4E_5F.
std::string device_path(const std::string& address) {
  std::string p = std::string(kAdapterPath) + "/dev_" + address;
  std::replace(p.begin(), p.end(), ':', '_');
  return p;
}

}  // namespace

struct FakeBluez::Impl {
  // One exported path: interface name to property name to value, each value holding one reference,
  // plus the registration ids needed to take the object off the connection again.
  struct Object {
    std::map<std::string, std::map<std::string, GVariant*>> interfaces;
    std::vector<guint> registrations;
  };

  std::string address;
  bool with_adapter;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  GDBusConnection* connection = nullptr;
  GDBusNodeInfo* info = nullptr;
  std::thread thread;

  // Guards the members below while the loop is serving: callbacks change them on the fake's
  // thread, and the test thread reads or adds to them.
  mutable std::mutex mutex;
  std::map<std::string, Object> objects;
  std::vector<FakeDevice> waiting;             // appear on StartDiscovery
  std::map<std::string, FakeDevice> devices;   // by object path
  std::map<std::string, std::string> owner;    // characteristic path → device path
  std::vector<std::string> calls;
  std::vector<FakeWrite> writes;
  // Connect calls left hanging on purpose. An invocation must be answered at some point to be
  // freed, which run() does at shutdown.
  std::vector<GDBusMethodInvocation*> unanswered;

  // Takes over a freshly made, floating value and releases the one it replaces. Missing objects
  // and interfaces are created on the way. The caller holds the mutex.
  void set(const std::string& path, const char* interface, const char* name, GVariant* value) {
    auto& slot = objects[path].interfaces[interface][name];
    if (slot) g_variant_unref(slot);
    slot = owned(value);
  }

  // Registers the interfaces the object has at this moment, so set() must have been called for
  // each of them before. Later value changes need no new registration, because on_get() looks the
  // value up on each read. GDBus delivers the callbacks to the thread-default context of the
  // registering thread, so this has to run on the fake's thread.
  void export_object(const std::string& path) {
    static const GDBusInterfaceVTable vtable = {&Impl::on_call, &Impl::on_get, nullptr, {}};
    for (const auto& [interface, props] : objects[path].interfaces) {
      GError* error = nullptr;
      auto* iface = g_dbus_node_info_lookup_interface(info, interface.c_str());
      guint id = g_dbus_connection_register_object(connection, path.c_str(), iface, &vtable, this, nullptr, &error);
      // An id of 0 means failure; the remaining interfaces are still tried.
      if (!id) {
        std::fprintf(stderr, "fake bluez: %s\n", error->message);
        g_error_free(error);
        continue;
      }
      objects[path].registrations.push_back(id);
    }
  }

  // Called on the fake's thread with the mutex held.
  void reveal_devices() {
    for (auto& d : waiting) {
      std::string path = device_path(d.address);
      set(path, "org.bluez.Device1", "Address", g_variant_new_string(d.address.c_str()));
      // An absent name or signal strength leaves the property out, so clients meet a missing key
      // and not an empty or zero value.
      if (d.name) set(path, "org.bluez.Device1", "Name", g_variant_new_string(d.name->c_str()));
      set(path, "org.bluez.Device1", "UUIDs", strv(d.uuids));
      if (d.rssi) set(path, "org.bluez.Device1", "RSSI", g_variant_new_int16(*d.rssi));
      set(path, "org.bluez.Device1", "Connected", g_variant_new_boolean(FALSE));
      set(path, "org.bluez.Device1", "ServicesResolved", g_variant_new_boolean(FALSE));
      set(path, "org.bluez.Device1", "Adapter", g_variant_new_object_path(kAdapterPath));
      export_object(path);
      // Numbers run on across services: the first is service0010 and its characteristics count up
      // from char0011. With one characteristic the next service is 0x11 + 0x10, service0021.
      int handle = 0x10;
      for (const auto& s : d.services) {
        char name[32];
        std::snprintf(name, sizeof name, "/service%04x", handle);
        std::string service = path + name;
        set(service, "org.bluez.GattService1", "UUID", g_variant_new_string(s.uuid.c_str()));
        set(service, "org.bluez.GattService1", "Device", g_variant_new_object_path(path.c_str()));
        set(service, "org.bluez.GattService1", "Primary", g_variant_new_boolean(TRUE));
        export_object(service);
        for (const auto& c : s.characteristics) {
          ++handle;
          std::snprintf(name, sizeof name, "/char%04x", handle);
          std::string characteristic = service + name;
          set(characteristic, "org.bluez.GattCharacteristic1", "UUID", g_variant_new_string(c.uuid.c_str()));
          set(characteristic, "org.bluez.GattCharacteristic1", "Service",
              g_variant_new_object_path(service.c_str()));
          set(characteristic, "org.bluez.GattCharacteristic1", "Flags", strv(c.flags));
          export_object(characteristic);
          // WriteValue arrives on the characteristic's path, while the write error to inject
          // belongs to the device; this map leads from one to the other.
          owner[characteristic] = path;
        }
        handle += 0x10;
      }
      // Kept so that on_call() can look up connect_hangs and write_error by path.
      devices[path] = d;
    }
    // Without this a second StartDiscovery would register the same paths again, which GDBus
    // refuses.
    waiting.clear();
  }

  // Builds the GetManagedObjects reply with the mutex held by on_call(). The root path is left
  // out, as it only carries the ObjectManager itself. Passing a nested builder to
  // g_variant_builder_add also ends it, so the inner builders need no cleanup.
  GVariant* managed_objects() {
    GVariantBuilder all;
    g_variant_builder_init(&all, G_VARIANT_TYPE("a{oa{sa{sv}}}"));
    for (const auto& [path, object] : objects) {
      if (path == "/") continue;
      GVariantBuilder ifaces;
      g_variant_builder_init(&ifaces, G_VARIANT_TYPE("a{sa{sv}}"));
      for (const auto& [interface, props] : object.interfaces) {
        GVariantBuilder values;
        g_variant_builder_init(&values, G_VARIANT_TYPE("a{sv}"));
        // The stored values are no longer floating, so the builder adds its own reference and the
        // map keeps its one.
        for (const auto& [name, value] : props) g_variant_builder_add(&values, "{sv}", name.c_str(), value);
        g_variant_builder_add(&ifaces, "{sa{sv}}", interface.c_str(), &values);
      }
      g_variant_builder_add(&all, "{oa{sa{sv}}}", path.c_str(), &ifaces);
    }
    return g_variant_new("(a{oa{sa{sv}}})", &all);
  }

  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar* path, const gchar* interface,
                          const gchar* name, GError** error, gpointer user_data) {
    auto* self = static_cast<Impl*>(user_data);
    std::lock_guard lock(self->mutex);
    auto o = self->objects.find(path);
    if (o != self->objects.end()) {
      auto i = o->second.interfaces.find(interface);
      if (i != o->second.interfaces.end()) {
        auto p = i->second.find(name);
        // GDBus releases the returned value, hence the extra reference; without it the map's own
        // would be used up by the first read.
        if (p != i->second.end()) return g_variant_ref(p->second);
      }
    }
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "No such property '%s'", name);
    return nullptr;
  }

  // Handles the methods of all exported interfaces. State is changed before the reply goes out, so
  // a test that has seen a call succeed also finds its effect in connected() or writes().
  static void on_call(GDBusConnection*, const gchar*, const gchar* path_c, const gchar* interface_c,
                      const gchar* method_c, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer user_data) {
    auto* self = static_cast<Impl*>(user_data);
    std::string path = path_c, interface = interface_c, method = method_c;
    std::unique_lock lock(self->mutex);
    // Answered before anything is recorded, so calls() does not depend on how often a client reads
    // the tree.
    if (method == "GetManagedObjects") {
      g_dbus_method_invocation_return_value(invocation, self->managed_objects());
      return;
    }
    // Adapter calls are noted by name alone, such as "StartDiscovery", others with their path,
    // such as "Connect /org/bluez/hci0/dev_...". Noting comes first, so hanging and refused calls
    // are listed too.
    self->calls.push_back(interface == "org.bluez.Adapter1" ? method : method + " " + path);
    if (method == "StartDiscovery") self->reveal_devices();
    if (method == "StopDiscovery") {
      // As BlueZ does: the signal strength is only known while discovering.
      for (auto& [path, object] : self->objects) {
        auto device = object.interfaces.find("org.bluez.Device1");
        if (device == object.interfaces.end()) continue;
        auto rssi = device->second.find("RSSI");
        if (rssi == device->second.end()) continue;
        // The map holds plain pointers, so erasing the entry alone would leak the value.
        g_variant_unref(rssi->second);
        device->second.erase(rssi);
      }
    }
    if (method == "Connect") {
      // Returning without a reply leaves the caller waiting and Connected at false.
      if (self->devices[path].connect_hangs) {
        self->unanswered.push_back(invocation);
        return;
      }
      self->set(path, "org.bluez.Device1", "Connected", g_variant_new_boolean(TRUE));
      self->set(path, "org.bluez.Device1", "ServicesResolved", g_variant_new_boolean(TRUE));
    }
    // Also succeeds for a device whose Connect is still hanging; that held call stays unanswered
    // until shutdown.
    if (method == "Disconnect") {
      self->set(path, "org.bluez.Device1", "Connected", g_variant_new_boolean(FALSE));
      self->set(path, "org.bluez.Device1", "ServicesResolved", g_variant_new_boolean(FALSE));
    }
    if (method == "WriteValue") {
      GVariant* value = nullptr;
      GVariant* options = nullptr;
      g_variant_get(parameters, "(@ay@a{sv})", &value, &options);
      gsize n = 0;
      auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(value, &n, 1));
      const gchar* type = "";
      g_variant_lookup(options, "type", "&s", &type);
      // data and type point into value and options, so the record is built before those are
      // released. type stays empty when the client sends no such option.
      FakeWrite w{path, type, std::vector<std::uint8_t>(data, data + n)};
      g_variant_unref(value);
      g_variant_unref(options);
      const auto& device = self->devices[self->owner[path]];
      // A refused write appears in calls() but not in writes().
      if (device.write_error) {
        // Copied while the mutex is still held, as device refers into the shared map.
        std::string text = *device.write_error;
        lock.unlock();
        g_dbus_method_invocation_return_dbus_error(invocation, "org.bluez.Error.Failed", text.c_str());
        return;
      }
      self->writes.push_back(std::move(w));
    }
    lock.unlock();
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  // Body of the fake's thread: set up, serve until the destructor quits the loop, then tear down.
  // The context becomes the thread default first, because GDBus picks the context for its
  // callbacks from that.
  void run(std::promise<void>& ready) {
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    info = g_dbus_node_info_new_for_xml(kIntrospection, &error);
    connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection) {
      {
        std::lock_guard lock(mutex);
        // The lookup alone creates the interface with no properties, which is what export_object()
        // needs to register it.
        objects["/"].interfaces["org.freedesktop.DBus.ObjectManager"];
        export_object("/");
        if (with_adapter) {
          set(kAdapterPath, "org.bluez.Adapter1", "Address", g_variant_new_string("00:11:22:33:44:55"));
          set(kAdapterPath, "org.bluez.Adapter1", "Powered", g_variant_new_boolean(TRUE));
          export_object(kAdapterPath);
        }
      }
      // The name is requested after the objects are exported, so a client that sees org.bluez
      // finds the tree in place.
      GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "RequestName",
                                                    g_variant_new("(su)", "org.bluez", 4u), G_VARIANT_TYPE("(u)"),
                                                    G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
      if (reply) g_variant_unref(reply);
    }
    if (error) {
      std::fprintf(stderr, "fake bluez: %s\n", error->message);
      g_error_free(error);
    }
    // Signalled after a failed setup as well, or the constructor would wait forever. The promise
    // lives on the constructor's stack and must not be used past this point. Calls that arrive
    // before the loop starts wait in the context.
    ready.set_value();
    g_main_loop_run(loop);

    // Has to happen while the connection is open, so that the error replies can still be sent by
    // the flush below.
    for (auto* invocation : unanswered)
      g_dbus_method_invocation_return_dbus_error(invocation, "org.bluez.Error.Failed", "shutting down");
    // Objects are only added once a connection exists, so after a failed setup this loop has
    // nothing to do.
    for (auto& [path, object] : objects) {
      for (guint id : object.registrations) g_dbus_connection_unregister_object(connection, id);
      for (auto& [iface, props] : object.interfaces)
        for (auto& [name, value] : props) g_variant_unref(value);
    }
    if (connection) {
      // Flushing first lets the last replies out; closing then makes the bus drop the org.bluez
      // name.
      g_dbus_connection_flush_sync(connection, nullptr, nullptr);
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
    // Let pending callbacks of the closed connection run.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_dbus_node_info_unref(info);
    g_main_context_pop_thread_default(context);
  }
};

FakeBluez::FakeBluez(const std::string& bus_address, bool with_adapter) : impl_(std::make_unique<Impl>()) {
  impl_->address = bus_address;
  impl_->with_adapter = with_adapter;
  impl_->context = g_main_context_new();
  impl_->loop = g_main_loop_new(impl_->context, FALSE);
  std::promise<void> ready;
  auto started = ready.get_future();
  impl_->thread = std::thread([this, &ready] { impl_->run(ready); });
  // Keeps ready alive for the thread that refers to it, and lets the caller use the bus as soon as
  // the constructor returns.
  started.wait();
}

FakeBluez::~FakeBluez() {
  // The fake's thread owns the context, so this queues the quit for it instead of running it here.
  // A quit queued before the loop has started is not lost, because the loop picks it up once it
  // runs.
  g_main_context_invoke(
      impl_->context,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      impl_->loop);
  // run() uses the loop and context up to its end, so they can only be released after the join.
  impl_->thread.join();
  g_main_loop_unref(impl_->loop);
  g_main_context_unref(impl_->context);
}

// Only queues the device: clients cannot see it until the next StartDiscovery.
void FakeBluez::add_device(FakeDevice device) {
  std::lock_guard lock(impl_->mutex);
  impl_->waiting.push_back(std::move(device));
}

// Returns a copy, so the test can examine it while the fake's thread goes on recording.
std::vector<std::string> FakeBluez::calls() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->calls;
}

std::vector<FakeWrite> FakeBluez::writes() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->writes;
}

// Reports the daemon's own view of the link, not the client's; a device not yet revealed counts as
// not connected.
bool FakeBluez::connected(const std::string& address) const {
  std::lock_guard lock(impl_->mutex);
  auto o = impl_->objects.find(device_path(address));
  if (o == impl_->objects.end()) return false;
  auto& props = o->second.interfaces["org.bluez.Device1"];
  auto p = props.find("Connected");
  return p != props.end() && g_variant_get_boolean(p->second);
}

// The program is looked up only to learn whether it is installed. If not, address_ stays empty,
// which callers take as the sign that there is no bus.
PrivateBus::PrivateBus() {
  gchar* daemon = g_find_program_in_path("dbus-daemon");
  if (!daemon) return;
  g_free(daemon);
  auto* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus);
  bus_ = bus;
  if (const gchar* a = g_test_dbus_get_bus_address(bus)) address_ = a;
}

PrivateBus::~PrivateBus() {
  if (!bus_) return;
  g_test_dbus_down(static_cast<GTestDBus*>(bus_));
  g_object_unref(bus_);
}

}  // namespace vellanes::commands::bluetooth::testing_support
