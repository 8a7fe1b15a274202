/*
 * Gives the test process a Secret Service of its own: a private dbus-daemon with a
 * gnome-keyring-daemon on it, both working in a temporary folder. The constructor starts the bus,
 * learns its address from its output, exports that address and then starts the keyring, which can
 * later be stopped and started again on the same bus. Starting and stopping both poll for the
 * owner of the service's bus name, because that, rather than the process, decides whether a
 * client's call gets through.
 */
#include "tests/peers/secret_service.hpp"

#include <gio/gio.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace vellanes::test_peers {
namespace fs = std::filesystem;

namespace {

// Opens a connection of its own on each call, so GLib's shared session connection is not involved.
// A bus that cannot be reached or does not reply within 2 seconds counts as "no owner".
bool name_has_owner(const std::string& address, const char* name) {
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (bus == nullptr) {
    g_clear_error(&error);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
  bool owned = false;
  if (reply != nullptr) {
    // The "b" format stores a gboolean, which is wider than a C++ bool, so `owned` cannot be
    // passed directly.
    gboolean value = FALSE;
    g_variant_get(reply, "(b)", &value);
    owned = value;
    g_variant_unref(reply);
  }
  g_clear_error(&error);
  g_object_unref(bus);
  return owned;
}

}  // namespace

SecretService::SecretService() {
  for (const char* sub : {"home", "data", "runtime"}) fs::create_directories(dir_.path() / sub);
  // XDG_RUNTIME_DIR is required to be accessible to its owner alone.
  fs::permissions(dir_.path() / "runtime", fs::perms::owner_all);
  // A session bus of our own that starts no service by itself, so nothing
  // but the daemon started below can answer for the Secret Service.
  write_file(dir_.path() / "bus.conf",
             "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
             "<busconfig>\n  <type>session</type>\n"
             "  <listen>unix:dir=" + (dir_.path() / "runtime").string() + "</listen>\n"
             "  <auth>EXTERNAL</auth>\n"
             "  <policy context=\"default\">\n"
             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
             "    <allow eavesdrop=\"true\"/>\n"
             "    <allow own=\"*\"/>\n"
             "  </policy>\n</busconfig>\n");
  SpawnOptions options;
  // The bus prints its address on descriptor 1, as --print-address=1 asks, so stdout has to be a
  // pipe while stderr goes to the log.
  options.capture_stdout = true;
  options.output = dir_.path() / "dbus.log";
  bus_ = Child({"dbus-daemon", "--config-file=" + (dir_.path() / "bus.conf").string(), "--nofork", "--nopidfile",
                "--print-address=1"},
               options);
  auto line = bus_.read_line(std::chrono::seconds(20));
  if (!line || line->empty()) throw std::runtime_error("dbus-daemon did not start: " + read_file(dir_.path() / "dbus.log"));
  address_ = *line;
  // GLib reads this variable when it first opens the shared session bus, so the object has to
  // exist before the code under test does that.
  setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  start_keyring();
}

// The keyring goes first, while the bus it is connected to still runs.
SecretService::~SecretService() {
  keyring_.stop();
  bus_.stop();
}

void SecretService::start_keyring() {
  SpawnOptions options;
  // --unlock reads the keyring password from standard input up to its end. The same text at each
  // start lets a restarted daemon open the keyring made by the first one.
  options.stdin_text = "vellanes-test-keyring";
  options.output = dir_.path() / "keyring.log";
  // These folders keep the daemon away from the user's real keyrings.
  options.env = {{"DBUS_SESSION_BUS_ADDRESS", address_},
                 {"HOME", (dir_.path() / "home").string()},
                 {"XDG_DATA_HOME", (dir_.path() / "data").string()},
                 {"XDG_RUNTIME_DIR", (dir_.path() / "runtime").string()}};
  keyring_ = Child({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, options);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The process runs for a while before it owns the name, so a successful spawn is not enough.
  // Checking running() ends the wait early if the daemon dies.
  while (!name_has_owner(address_, "org.freedesktop.secrets")) {
    if (std::chrono::steady_clock::now() > deadline || !keyring_.running())
      throw std::runtime_error("gnome-keyring-daemon did not start: " + read_file(dir_.path() / "keyring.log"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The wait is bounded: after 10 seconds the call returns even if the name still has an owner.
void SecretService::stop_keyring() {
  keyring_.stop();
  // Wait until the bus has seen it go, so that no call reaches the old one.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (name_has_owner(address_, "org.freedesktop.secrets") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// The data folder is left alone, so the new daemon finds the keyring files the old one saved.
void SecretService::restart_keyring() {
  stop_keyring();
  start_keyring();
}

// Joins the raw bytes of the stored files in no fixed order, which suits a search for some text
// but not a comparison of whole results.
std::string SecretService::keyring_files() const {
  std::string all;
  for (const auto& entry : fs::recursive_directory_iterator(dir_.path() / "data"))
    if (entry.is_regular_file()) all += read_file(entry.path());
  return all;
}

}  // namespace vellanes::test_peers
