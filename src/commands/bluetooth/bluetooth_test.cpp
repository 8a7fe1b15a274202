/*
 * Runs the Bluetooth commands against a simulated radio and a fake clock, so no adapter is needed.
 * A typical test adds devices, scans so that the adapter knows them, connects, and then compares
 * results, stored state, the simulator's writes and the captured log. Parameterised suites cover
 * the ways a scan or a connection can fail and print lengths around the chunk size. Closing the
 * clock's gate holds a command in its sleep with the lock taken, which lets the tests check the
 * order of commands across threads. The demo tests steer the simulator through environment
 * variables and are skipped unless the build has the test hooks.
 */
#include "commands/bluetooth/bluetooth.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include <unistd.h>

#include "commands/bluetooth/ble_simulator.hpp"
#include "commands/bluetooth/bluetooth_state.hpp"
#include "shell/core/logging.hpp"

namespace vellanes::commands::bluetooth {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

// Has to equal the target the commands log under, since logged() passes over records with another
// one.
constexpr std::string_view kTarget = "vellane_lib::commands::bluetooth";

// Test addresses differ only in their last byte: addr(1) becomes "AA:BB:CC:DD:EE:01" as text.
BluetoothAddress addr(std::uint8_t last) { return {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, last}; }
std::string id_of(std::uint8_t last) { return address_text(addr(last)); }

// One value throughout, so that any byte of a write tells which job it belongs to.
std::vector<std::uint8_t> bytes(std::size_t n, std::uint8_t fill) { return std::vector<std::uint8_t>(n, fill); }
// Neighbouring bytes differ, so a lost or swapped chunk shows when the data is compared. Values
// wrap at 256: index 37 gives 259, stored as 3, and the pattern repeats after 256 bytes.
std::vector<std::uint8_t> counting(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7);
  return v;
}

// Uses the ordered form, so the expected strings check the key order as well as the values.
std::string dump(const BluetoothStatus& s) { return ordered_json(s).dump(); }

class BluetoothCommands : public testing::Test {
 protected:
  // Members are built in the order declared: the simulator needs the clock, and the state needs
  // both. Sharing one clock means that a pause in a command also shows in the times of the
  // simulator's writes.
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<SimulatedCentral> sim = SimulatedCentral::create(clock);
  SharedBluetoothState state = create_bluetooth_state(sim, clock);
  log::Capture capture;

  // A printer on the ISSC service that matches row 1 by its name.
  void add_tm(std::uint8_t last, std::optional<std::int16_t> rssi = -50) {
    // Offers both the service and the characteristic its profile prints to, so that connecting
    // gets all the way through.
    sim->add_device({addr(last), "TM-P20", {kIsscService}, rssi,
                     {printer_characteristic(kIsscService, kIsscCharacteristic)}});
  }
  // A printer that matches row 5 by its name alone: listing 18F0 would give row 3.
  void add_mpt(std::uint8_t last) {
    // Lists no service and no signal strength, but has the characteristic, so it can still be
    // connected and printed to.
    sim->add_device({addr(last), "MPT-II", {}, std::nullopt,
                     {printer_characteristic(kPrinterService, kPrinterCharacteristic)}});
  }
  // Makes the added devices known to the adapter, which connecting depends on. A failed ASSERT
  // ends only this helper; the test itself goes on with the failure recorded.
  void scan() { ASSERT_TRUE(scan_bluetooth_printers(state).ok()); }
  void connect(std::uint8_t last) {
    auto r = connect_bluetooth_printer(state, id_of(last));
    ASSERT_TRUE(r.ok()) << r.error();
  }
  // Covers the writes the simulator recorded over the whole test; a write made to fail is not
  // among them.
  std::vector<std::size_t> write_sizes() const {
    std::vector<std::size_t> sizes;
    for (const auto& w : sim->writes()) sizes.push_back(w.data.size());
    return sizes;
  }
  using Level = log::Level;
  // Level, target and the whole text must match; the position in the log is not checked.
  bool logged(Level level, const std::string& message) const {
    for (const auto& e : capture.entries())
      if (e.level == level && e.message == message && e.target == kTarget) return true;
    return false;
  }
};

// ---- records -------------------------------------------------------------------

TEST(BluetoothRecords, SerialiseInTheInterfaceKeyOrder) {
  // One record with a signal strength and one without, to show that the missing value becomes null
  // and its key stays.
  BluetoothPrinterInfo with{"0A:1B:2C:3D:4E:5F", "TM-P20", "esc-pos", "epson", -67};
  BluetoothPrinterInfo without{"0A:1B:2C:3D:4E:5F", "MPT-II", "esc-pos", "mpt", std::nullopt};
  EXPECT_EQ(ordered_json(with).dump(),
            R"({"id":"0A:1B:2C:3D:4E:5F","name":"TM-P20","language":"esc-pos","codepage_mapping":"epson","rssi":-67})");
  EXPECT_EQ(ordered_json(without).dump(),
            R"({"id":"0A:1B:2C:3D:4E:5F","name":"MPT-II","language":"esc-pos","codepage_mapping":"mpt","rssi":null})");
  // The nested printer must keep its key order inside the status as well.
  EXPECT_EQ(dump(BluetoothStatus{true, with, false}),
            R"({"is_connected":true,"connected_device":{"id":"0A:1B:2C:3D:4E:5F","name":"TM-P20",)"
            R"("language":"esc-pos","codepage_mapping":"epson","rssi":-67},"is_scanning":false})");
  EXPECT_EQ(ordered_json(std::vector<BluetoothPrinterInfo>{}).dump(), "[]");
  // The unordered form carries the same members.
  EXPECT_EQ(json(with), json::parse(ordered_json(with).dump()));
}

// Parsing is covered too: it takes lower case, but refuses five groups and refuses dashes in place
// of colons.
TEST(BluetoothAddressText, IsUpperCaseHexJoinedByColons) {
  EXPECT_EQ(address_text({0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}), "0A:1B:2C:3D:4E:5F");
  EXPECT_EQ(parse_address("0a:1b:2c:3d:4e:5f"), (BluetoothAddress{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}));
  EXPECT_FALSE(parse_address("0A:1B:2C:3D:4E").has_value());
  EXPECT_FALSE(parse_address("0A-1B-2C-3D-4E-5F").has_value());
}

// ---- status and scan ------------------------------------------------------------

TEST_F(BluetoothCommands, FreshStatusIsEmpty) {
  auto status = get_bluetooth_connection_status(state);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(dump(status.value()), R"({"is_connected":false,"connected_device":null,"is_scanning":false})");
  // Status is the one command that announces nothing, so the log stays empty.
  EXPECT_TRUE(capture.entries().empty());
}

// Eight devices go in and three come out, 1, 5 and 6, in the order they were added. The other five
// are each dropped for a different reason, and none of them makes the scan fail.
TEST_F(BluetoothCommands, ScanKeepsNamedMatchedDevicesInStackOrder) {
  add_tm(1, -67);
  sim->add_device({addr(2), std::nullopt, {kPrinterService}, -40, {}});  // unnamed
  sim->add_device({addr(3), "", {kPrinterService}, -40, {}});            // empty name
  sim->add_device({addr(4), "Headphones", {}, -30, {}});                 // no profile
  add_mpt(5);
  sim->add_device({addr(6), "STAR L300", {kIsscService}, -70, {}});  // row 1 by its service
  sim->add_device({addr(7), "BlueTooth Printer", {}, -71, {}});
  sim->forget(id_of(7));  // no properties any more
  sim->add_device({addr(8), "Printer001", {}, -72, {}});
  // The failure is tied to this one device, so the others can still be read and the scan has to go
  // on past it.
  sim->fail(SimOp::Properties, "unreadable", 1, id_of(8));

  bool scanning_during_wait = false;
  // Reads the state directly: the status command would ask for a mutex that this thread already
  // holds, and the test would hang.
  clock->on_sleep([&](std::chrono::milliseconds) {
    // The scan holds the lock while it waits; this runs on its thread.
    scanning_during_wait = state->state.is_scanning && sim->scanning();
  });
  auto found = scan_bluetooth_printers(state);
  ASSERT_TRUE(found.ok()) << found.error();

  std::vector<std::string> rows;
  for (const auto& p : found.value()) rows.push_back(ordered_json(p).dump());
  EXPECT_THAT(rows, ElementsAre(
                        R"({"id":"AA:BB:CC:DD:EE:01","name":"TM-P20","language":"esc-pos","codepage_mapping":"epson","rssi":-67})",
                        R"({"id":"AA:BB:CC:DD:EE:05","name":"MPT-II","language":"esc-pos","codepage_mapping":"mpt","rssi":null})",
                        R"({"id":"AA:BB:CC:DD:EE:06","name":"STAR L300","language":"esc-pos","codepage_mapping":"epson","rssi":-70})"));
  EXPECT_TRUE(scanning_during_wait);
  // The scan sleeps once, for its full window.
  EXPECT_THAT(clock->sleeps(), ElementsAre(5000ms));
  EXPECT_FALSE(sim->scanning());
  EXPECT_FALSE(get_bluetooth_connection_status(state).value().is_scanning);

  // The start and end records are checked by position, the ones between only by their content.
  EXPECT_EQ(capture.messages().front(), "📡 BLUETOOTH - Starting scan for printers");
  EXPECT_TRUE(logged(Level::Info, "📡 BLUETOOTH - Starting scan for printers"));
  EXPECT_TRUE(logged(Level::Debug, "📡 BLUETOOTH - Found printer: TM-P20 (AA:BB:CC:DD:EE:01), language: esc-pos"));
  EXPECT_TRUE(logged(Level::Debug, "📡 BLUETOOTH - Found printer: STAR L300 (AA:BB:CC:DD:EE:06), language: esc-pos"));
  EXPECT_TRUE(logged(Level::Info, "📡 BLUETOOTH - Scan complete, found 3 printer(s)"));
  EXPECT_EQ(capture.messages().back(), "📡 BLUETOOTH - Scan complete, found 3 printer(s)");
}

// The first device has a service that matches but no name, the second a name that matches nothing.
// Finding no printer is a success with an empty list, not an error.
TEST_F(BluetoothCommands, ScanWithoutPrintersReturnsAnEmptyList) {
  sim->add_device({addr(1), std::nullopt, {kPrinterService}, -40, {}});
  sim->add_device({addr(2), "Mouse", {}, -40, {}});
  auto found = scan_bluetooth_printers(state);
  ASSERT_TRUE(found.ok());
  EXPECT_TRUE(found.value().empty());
  EXPECT_TRUE(logged(Level::Info, "📡 BLUETOOTH - Scan complete, found 0 printer(s)"));
}

// The printer is still returned, the stop error goes to the log as a warning, and the flag is
// cleared all the same.
TEST_F(BluetoothCommands, FailedStopOfTheScanOnlyWarns) {
  add_tm(1);
  sim->fail(SimOp::StopScan, "busy");
  auto found = scan_bluetooth_printers(state);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found.value().size(), 1u);
  EXPECT_TRUE(logged(Level::Warn, "Failed to stop scan: busy"));
  EXPECT_FALSE(get_bluetooth_connection_status(state).value().is_scanning);
}

// One way for a scan to fail: how many adapters exist, which simulator call is made to fail, if
// any, and the exact error expected.
struct ScanFailure {
  const char* label;
  int adapters;
  std::optional<SimOp> op;
  const char* expected;
};

// GoogleTest finds this by argument-dependent lookup and shows the label in its messages in place
// of the raw bytes.
void PrintTo(const ScanFailure& c, std::ostream* os) { *os << c.label; }

// Does without the BluetoothCommands fixture, because the number of adapters has to be given when
// the simulator is created.
class BluetoothScanFailures : public testing::TestWithParam<ScanFailure> {};

TEST_P(BluetoothScanFailures, FailWithTheirTextAndClearTheFlag) {
  const auto& c = GetParam();
  auto clock = std::make_shared<FakeClock>();
  auto sim = SimulatedCentral::create(clock, c.adapters);
  auto state = create_bluetooth_state(sim, clock);
  // The case without an adapter sets no operation, since it fails by itself.
  if (c.op) sim->fail(*c.op, "radio off");
  log::Capture capture;
  auto found = scan_bluetooth_printers(state);
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error(), c.expected);
  EXPECT_EQ(dump(get_bluetooth_connection_status(state).value()),
            R"({"is_connected":false,"connected_device":null,"is_scanning":false})");
  // Failures go only to the caller.
  EXPECT_THAT(capture.messages(), ElementsAre("📡 BLUETOOTH - Starting scan for printers"));
  // The next scan runs again rather than finding a stale flag.
  auto again = scan_bluetooth_printers(state);
  // Either outcome will do, as a simulator without adapters fails again; only the error of a flag
  // left standing is ruled out.
  EXPECT_TRUE(again.ok() || again.error() != "Scan already in progress");
}

// The cases follow the steps of a scan: finding an adapter, starting, listing the devices. A
// failed stop is not among them, because it only warns.
INSTANTIATE_TEST_SUITE_P(
    Cases, BluetoothScanFailures,
    testing::Values(ScanFailure{"NoAdapter", 0, std::nullopt, "No Bluetooth adapter found"},
                    ScanFailure{"AdapterList", 1, SimOp::ListAdapters, "Failed to get Bluetooth adapters: radio off"},
                    ScanFailure{"Start", 1, SimOp::StartScan, "Failed to start scan: radio off"},
                    ScanFailure{"Peripherals", 1, SimOp::ListPeripherals, "Failed to get peripherals: radio off"}),
    [](const auto& info) { return std::string(info.param.label); });

// Scanning and connecting look for an adapter and report that there is none. Printing, status and
// disconnecting work from the stored state alone, so their outcome is that of a state with no
// printer.
TEST(BluetoothBackends, NoAdapterBackendFailsEveryAdapterCommand) {
  auto clock = std::make_shared<FakeClock>();
  auto state = create_bluetooth_state(make_no_adapter_central(), clock);
  EXPECT_EQ(scan_bluetooth_printers(state).error(), "No Bluetooth adapter found");
  EXPECT_EQ(connect_bluetooth_printer(state, "0A:1B:2C:3D:4E:5F").error(), "No Bluetooth adapter found");
  EXPECT_EQ(print_bluetooth(state, bytes(3, 1)).error(), "No printer connected");
  EXPECT_TRUE(disconnect_bluetooth_printer(state).ok());
  EXPECT_FALSE(get_bluetooth_connection_status(state).value().is_scanning);
}

// ---- connect, status, disconnect ------------------------------------------------

TEST_F(BluetoothCommands, ConnectFindsOnlyDevicesAlreadyDiscovered) {
  // The device is there, but the adapter does not list it until a scan has run.
  add_tm(0xAB);
  EXPECT_EQ(connect_bluetooth_printer(state, id_of(0xAB)).error(), "Device AA:BB:CC:DD:EE:AB not found");
  scan();
  // Ids are compared as plain text, so lower case finds nothing, and the error repeats the id just
  // as the caller wrote it.
  EXPECT_EQ(connect_bluetooth_printer(state, "aa:bb:cc:dd:ee:ab").error(), "Device aa:bb:cc:dd:ee:ab not found");
  EXPECT_TRUE(connect_bluetooth_printer(state, id_of(0xAB)).ok());
}

// Takes one printer through the whole cycle and checks each step from several sides: the command's
// result, the simulator's link, the status and the log.
TEST_F(BluetoothCommands, ConnectStatusDisconnectRoundTrip) {
  add_tm(1, -67);
  scan();
  auto info = connect_bluetooth_printer(state, id_of(1));
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(ordered_json(info.value()).dump(),
            R"({"id":"AA:BB:CC:DD:EE:01","name":"TM-P20","language":"esc-pos","codepage_mapping":"epson","rssi":-67})");
  EXPECT_TRUE(sim->connected(id_of(1)));
  EXPECT_TRUE(logged(Level::Info, "🔗 BLUETOOTH - Connecting to device: AA:BB:CC:DD:EE:01"));
  EXPECT_TRUE(logged(Level::Info, "🔗 BLUETOOTH - Connected, discovering services..."));
  EXPECT_TRUE(logged(Level::Info, "✅ BLUETOOTH - Successfully connected to TM-P20 (AA:BB:CC:DD:EE:01)"));

  EXPECT_EQ(dump(get_bluetooth_connection_status(state).value()),
            R"({"is_connected":true,"connected_device":{"id":"AA:BB:CC:DD:EE:01","name":"TM-P20",)"
            R"("language":"esc-pos","codepage_mapping":"epson","rssi":-67},"is_scanning":false})");
  // The name TM-P20 picks the first row of the profile table, and the state holds a copy of that
  // row.
  EXPECT_EQ(state->state.profile, PRINTER_PROFILES[0]);
  EXPECT_EQ(state->state.characteristic->uuid, kIsscCharacteristic);

  ASSERT_TRUE(disconnect_bluetooth_printer(state).ok());
  EXPECT_FALSE(sim->connected(id_of(1)));
  EXPECT_TRUE(logged(Level::Info, "🔌 BLUETOOTH - Disconnecting..."));
  EXPECT_TRUE(logged(Level::Info, "✅ BLUETOOTH - Disconnected successfully"));
  EXPECT_EQ(dump(get_bluetooth_connection_status(state).value()),
            R"({"is_connected":false,"connected_device":null,"is_scanning":false})");
  // Disconnecting cleared the stored printer, so the error is that none is connected, not that the
  // link has dropped.
  EXPECT_EQ(print_bluetooth(state, bytes(10, 1)).error(), "No printer connected");
  EXPECT_TRUE(sim->writes().empty());
}

TEST_F(BluetoothCommands, ConnectingTheSamePrinterAgainReconnectsIt) {
  add_tm(1);
  scan();
  connect(1);
  connect(1);
  auto calls = sim->calls();
  // Keeps only the calls that open or close a link. Testing the start of the text tells "connect "
  // apart from "disconnect ", which contains it.
  std::vector<std::string> link;
  for (const auto& c : calls)
    if (c.starts_with("connect ") || c.starts_with("disconnect ")) link.push_back(c);
  // The middle entry shows that the old link is closed before the new one is opened, even for the
  // same device.
  EXPECT_THAT(link, ElementsAre("connect AA:BB:CC:DD:EE:01", "disconnect AA:BB:CC:DD:EE:01",
                                "connect AA:BB:CC:DD:EE:01"));
  EXPECT_TRUE(get_bluetooth_connection_status(state).value().is_connected);
}

TEST_F(BluetoothCommands, UnnamedPrinterIsUnknownAndMatchedByItsService) {
  sim->add_device({addr(9), std::nullopt, {kPrinterService}, -60,
                   {printer_characteristic(kPrinterService, kPrinterCharacteristic)}});
  scan();  // not listed: it has no name, but now it is discovered
  auto info = connect_bluetooth_printer(state, id_of(9));
  ASSERT_TRUE(info.ok()) << info.error();
  // Connecting puts this name where there is none, while the scan leaves such a device out of its
  // list.
  EXPECT_EQ(info.value().name, "Unknown");
  // The first row that lists its service: the last, nameless row is never reached.
  EXPECT_EQ(info.value().codepage_mapping, "zjiang");
  EXPECT_TRUE(logged(Level::Info, "✅ BLUETOOTH - Successfully connected to Unknown (AA:BB:CC:DD:EE:09)"));
}

// One way for connecting to fail: arrange prepares the simulator and is given the id of the device
// to be connected, and expected is the exact error.
struct ConnectFailure {
  const char* label;
  std::function<void(SimulatedCentral&, const std::string& id)> arrange;
  const char* expected;
};

void PrintTo(const ConnectFailure& c, std::ostream* os) { *os << c.label; }

// Takes the parameter through WithParamInterface, because the fixture already derives from
// testing::Test.
class BluetoothConnectFailures : public BluetoothCommands, public testing::WithParamInterface<ConnectFailure> {};

TEST_P(BluetoothConnectFailures, LeaveNothingOpenAndNothingStored) {
  add_tm(1);
  // Matches no profile, so connecting to it fails after the link has been opened.
  sim->add_device({addr(2), "Headphones", {}, -40, {}});
  // Matches a profile but carries a different characteristic, so connecting gets as far as the
  // last check and fails there.
  sim->add_device({addr(3), "TM-P80", {kIsscService}, -40,
                   {printer_characteristic(kIsscService, Uuid::from_short(0x2A00))}});
  scan();
  // The label is a character pointer, so it is compared as a std::string to compare the text and
  // not the address. The remaining cases use device 1, which would connect if nothing were
  // arranged.
  std::string id = GetParam().label == std::string("NoProfile")        ? id_of(2)
                   : GetParam().label == std::string("NoCharacteristic") ? id_of(3)
                                                                          : id_of(1);
  // Arranged after the scan, because the scan also lists the devices and reads their properties
  // and would use up a failure meant for the connection.
  GetParam().arrange(*sim, id);
  auto info = connect_bluetooth_printer(state, id);
  ASSERT_FALSE(info.ok());
  EXPECT_EQ(info.error(), GetParam().expected);
  // For the cases that fail after linking, it is the OpenedConnection guard that has to close the
  // link.
  EXPECT_FALSE(sim->connected(id)) << "a failed attempt left its link open";
  EXPECT_EQ(dump(get_bluetooth_connection_status(state).value()),
            R"({"is_connected":false,"connected_device":null,"is_scanning":false})");
  // This text also shows that no peripheral was stored; with one stored, the error would be a
  // different one.
  EXPECT_EQ(print_bluetooth(state, bytes(5, 1)).error(), "No printer connected");
  // The error belongs to the caller alone, so no log record may contain its text.
  for (const auto& m : capture.messages()) EXPECT_EQ(m.find(GetParam().expected), std::string::npos) << m;
}

// The cases go through the steps of connecting. The two that hang end in a time-out text in place
// of an injected one. NoProfile and NoCharacteristic arrange nothing, because the chosen device
// brings the failure with it.
INSTANTIATE_TEST_SUITE_P(
    Cases, BluetoothConnectFailures,
    testing::Values(
        ConnectFailure{"Connect", [](SimulatedCentral& s, const std::string& id) { s.fail(SimOp::Connect, "refused"); },
                       "Failed to connect: refused"},
        ConnectFailure{"ConnectHangs", [](SimulatedCentral& s, const std::string&) { s.hang(SimOp::Connect); },
                       "Failed to connect: timed out after 10000 ms"},
        ConnectFailure{"Discover",
                       [](SimulatedCentral& s, const std::string&) { s.fail(SimOp::Discover, "gatt error"); },
                       "Failed to discover services: gatt error"},
        ConnectFailure{"DiscoverHangs", [](SimulatedCentral& s, const std::string&) { s.hang(SimOp::Discover); },
                       "Failed to discover services: timed out after 10000 ms"},
        ConnectFailure{"Properties",
                       [](SimulatedCentral& s, const std::string& id) { s.fail(SimOp::Properties, "gone", 1, id); },
                       "Failed to get properties: gone"},
        ConnectFailure{"NoProperties", [](SimulatedCentral& s, const std::string& id) { s.forget(id); },
                       "No properties available"},
        ConnectFailure{"NoProfile", [](SimulatedCentral&, const std::string&) {},
                       "No compatible profile found for this device"},
        ConnectFailure{"NoCharacteristic", [](SimulatedCentral&, const std::string&) {},
                       "Print characteristic not found"},
        ConnectFailure{"Peripherals",
                       [](SimulatedCentral& s, const std::string&) { s.fail(SimOp::ListPeripherals, "stack"); },
                       "Failed to get peripherals: stack"}),
    [](const auto& info) { return std::string(info.param.label); });

// The old link is closed before the new one is tried, so when the second printer refuses, neither
// is connected.
TEST_F(BluetoothCommands, FailedConnectionDropsTheConnectedPrinter) {
  add_tm(1);
  add_mpt(2);
  scan();
  connect(1);
  // Aimed at device 2 alone.
  sim->fail(SimOp::Connect, "refused", 1, id_of(2));
  EXPECT_EQ(connect_bluetooth_printer(state, id_of(2)).error(), "Failed to connect: refused");
  EXPECT_FALSE(sim->connected(id_of(1)));
  EXPECT_EQ(dump(get_bluetooth_connection_status(state).value()),
            R"({"is_connected":false,"connected_device":null,"is_scanning":false})");
  // Still stored, but no longer linked.
  EXPECT_EQ(state->state.connected_device->id, id_of(1));
  // The three stored fields are still there, so printing passes those checks and stops only at the
  // link.
  EXPECT_EQ(print_bluetooth(state, bytes(5, 1)).error(), "Printer is disconnected");
  // There is no link left to close, so this only clears the stored fields, which changes the error
  // of the next print.
  EXPECT_TRUE(disconnect_bluetooth_printer(state).ok());
  EXPECT_EQ(print_bluetooth(state, bytes(5, 1)).error(), "No printer connected");
}

// Covers two cases: nothing stored at all, and a stored printer that has lost its power. Both
// succeed, and the second also empties the state.
TEST_F(BluetoothCommands, DisconnectWithoutALinkSucceeds) {
  EXPECT_TRUE(disconnect_bluetooth_printer(state).ok());
  add_tm(1);
  scan();
  connect(1);
  sim->power_off(id_of(1));
  EXPECT_TRUE(disconnect_bluetooth_printer(state).ok());
  EXPECT_FALSE(state->state.peripheral);
  EXPECT_FALSE(state->state.connected_device);
}

// The link could not be closed, so none of the stored fields is cleared: status still shows the
// printer and a print still goes through.
TEST_F(BluetoothCommands, FailedDisconnectKeepsThePrinter) {
  add_tm(1);
  scan();
  connect(1);
  sim->fail(SimOp::Disconnect, "busy");
  EXPECT_EQ(disconnect_bluetooth_printer(state).error(), "Failed to disconnect: busy");
  EXPECT_TRUE(get_bluetooth_connection_status(state).value().is_connected);
  EXPECT_TRUE(print_bluetooth(state, bytes(5, 1)).ok());
}

// ---- printing ---------------------------------------------------------------------

class BluetoothPrintChunks : public BluetoothCommands,
                    public testing::WithParamInterface<std::pair<std::size_t, std::vector<std::size_t>>> {};

// The parameter pairs a length with the chunk sizes expected for it. The written chunks are joined
// and compared with the input, so a lost, repeated or misplaced byte is noticed along with a wrong
// size.
TEST_P(BluetoothPrintChunks, WritesTheProfileSizedChunksInOrderWithResponse) {
  add_tm(1);
  scan();
  connect(1);
  const auto& [length, sizes] = GetParam();
  auto data = counting(length);
  ASSERT_TRUE(print_bluetooth(state, data).ok());
  EXPECT_EQ(write_sizes(), sizes);
  std::vector<std::uint8_t> received;
  for (const auto& w : sim->writes()) {
    EXPECT_EQ(w.type, WriteType::WithResponse);
    EXPECT_EQ(w.characteristic, kIsscCharacteristic);
    received.insert(received.end(), w.data.begin(), w.data.end());
  }
  EXPECT_EQ(received, data);
  EXPECT_TRUE(logged(Level::Info, fmt::format("🖨️ BLUETOOTH - Printing {} bytes", length)));
  // The numbers in the log start at one. For an empty job the loop does not run, and only the
  // records around the chunks remain.
  for (std::size_t i = 0; i < sizes.size(); ++i)
    EXPECT_TRUE(logged(Level::Debug, fmt::format("🖨️ BLUETOOTH - Sending chunk {}/{} ({} bytes)", i + 1,
                                                 sizes.size(), sizes[i])));
  EXPECT_EQ(capture.messages().back(), "✅ BLUETOOTH - Print job sent successfully");
  EXPECT_EQ(clock->sleeps().size(), 1u);  // only the scan's window: the profiles do not pause
}

// Lengths around the chunk size of 100: nothing, one full chunk, one byte more, and two chunks
// with a rest. For 101 the count is (101 + 99) / 100 = 2, with a single byte in the second. Length
// 0 expects no write and still success.
INSTANTIATE_TEST_SUITE_P(Lengths, BluetoothPrintChunks,
                         testing::Values(std::pair<std::size_t, std::vector<std::size_t>>{0, {}},
                                         std::pair<std::size_t, std::vector<std::size_t>>{100, {100}},
                                         std::pair<std::size_t, std::vector<std::size_t>>{101, {100, 1}},
                                         std::pair<std::size_t, std::vector<std::size_t>>{250, {100, 100, 50}}));

TEST_F(BluetoothCommands, PausesAfterEveryChunkWhenTheProfileAsks) {
  add_tm(1);
  scan();
  connect(1);
  // Changes the state's own copy, so the profile table is left as it was. With 20 bytes in chunks
  // of 7 the count is (20 + 6) / 7 = 3, which gives 7, 7 and 6.
  state->state.profile->chunk_size = 7;
  state->state.profile->chunk_delay_ms = 30;
  // The scan has slept once already, so only the sleeps after this point are compared.
  auto before = clock->sleeps().size();
  ASSERT_TRUE(print_bluetooth(state, counting(20)).ok());
  EXPECT_EQ(write_sizes(), (std::vector<std::size_t>{7, 7, 6}));
  auto sleeps = clock->sleeps();
  // Three chunks make three pauses, since one also follows the last chunk.
  EXPECT_EQ(std::vector<std::chrono::milliseconds>(sleeps.begin() + before, sleeps.end()),
            (std::vector<std::chrono::milliseconds>{30ms, 30ms, 30ms}));
  auto writes = sim->writes();
  // The pause is the only time that passes between two writes, so their times lie exactly 30 ms
  // apart.
  EXPECT_EQ(writes[1].at - writes[0].at, 30ms);
  EXPECT_EQ(writes[2].at - writes[1].at, 30ms);
}

TEST_F(BluetoothCommands, WriteFailureStopsTheJobAtThatChunk) {
  add_tm(1);
  scan();
  connect(1);
  // The third write fails. Of the five chunks in 500 bytes the first two arrive, and the last two
  // are not attempted.
  sim->fail(SimOp::Write, "GATT write rejected", 3);
  EXPECT_EQ(print_bluetooth(state, counting(500)).error(), "Failed to write chunk 3: GATT write rejected");
  EXPECT_EQ(write_sizes(), (std::vector<std::size_t>{100, 100}));
  EXPECT_FALSE(logged(Level::Info, "✅ BLUETOOTH - Print job sent successfully"));
  // A failed write ends the job but neither closes the link nor clears the stored printer.
  EXPECT_TRUE(get_bluetooth_connection_status(state).value().is_connected);

  // A new job counts its chunks from 1 again, and a write that hangs comes back as an error like
  // any other.
  sim->hang(SimOp::Write);
  EXPECT_EQ(print_bluetooth(state, counting(50)).error(), "Failed to write chunk 1: timed out after 5000 ms");
}

TEST_F(BluetoothCommands, PrintChecksComeBeforeAnyWrite) {
  // Even an empty job needs a printer: the check comes before the data is looked at.
  EXPECT_EQ(print_bluetooth(state, {}).error(), "No printer connected");
  add_tm(1);
  scan();
  connect(1);
  sim->power_off(id_of(1));
  EXPECT_EQ(print_bluetooth(state, counting(10)).error(), "Printer is disconnected");
  // Here the query itself fails, which printing treats just like a link that is down.
  sim->fail(SimOp::IsConnected, "no answer");
  EXPECT_EQ(print_bluetooth(state, counting(10)).error(), "Printer is disconnected");
  EXPECT_TRUE(sim->writes().empty());

  // Cleared by hand, because connecting and disconnecting set or clear these fields together. The
  // link is down as well, so this error shows that the profile is checked before the link.
  state->state.profile.reset();
  EXPECT_EQ(print_bluetooth(state, counting(10)).error(), "Profile not available");
  // With both fields empty the characteristic is the one reported, which shows that it is checked
  // before the profile.
  state->state.characteristic.reset();
  EXPECT_EQ(print_bluetooth(state, counting(10)).error(), "Print characteristic not available");
}

// ---- one command at a time --------------------------------------------------------

TEST_F(BluetoothCommands, StatusDuringAScanWaitsForIt) {
  add_tm(1);
  // With the gate closed the scan's sleep does not return, so the scan keeps the lock for as long
  // as the test needs.
  clock->close_gate();
  std::thread scanning([&] { EXPECT_TRUE(scan_bluetooth_printers(state).ok()); });
  clock->wait_for_held(1);  // the scan waits out its window, lock held
  // Written on the other thread and read only after status.get(), which puts the two in order.
  bool scan_had_ended = false;
  auto status = std::async(std::launch::async, [&] {
    auto s = get_bluetooth_connection_status(state);
    // Looked up right after the status came back, so it tells whether the scan had finished by
    // then.
    scan_had_ended = capture.contains("📡 BLUETOOTH - Scan complete, found 1 printer(s)");
    return s;
  });
  // Still not ready after 100 ms: the status command is waiting for the lock.
  EXPECT_EQ(status.wait_for(100ms), std::future_status::timeout);
  // Must come before the join, since the scan cannot end while the gate is closed.
  clock->open_gate();
  scanning.join();
  auto result = status.get();
  ASSERT_TRUE(result.ok());
  // The scan clears its flag before it gives up the lock, so a status that had to wait for it does
  // not see the flag up.
  EXPECT_FALSE(result.value().is_scanning);
  EXPECT_TRUE(scan_had_ended);
}

TEST_F(BluetoothCommands, TwoPrintsNeverInterleave) {
  add_tm(1);
  scan();
  connect(1);
  // With a pause of zero the job would not stop between chunks, and there would be no gap for the
  // second job to slip into.
  state->state.profile->chunk_delay_ms = 1;  // every chunk passes the clock
  clock->close_gate();
  std::thread first([&] { EXPECT_TRUE(print_bluetooth(state, bytes(300, 1)).ok()); });
  clock->wait_for_held(1);  // first chunk written, the job pauses with the lock held
  std::thread second([&] { EXPECT_TRUE(print_bluetooth(state, bytes(300, 2)).ok()); });
  // Gives the second job time to reach the printer if the lock did not hold it back; one write in
  // total shows that it is waiting.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(sim->writes().size(), 1u);
  clock->open_gate();
  first.join();
  second.join();
  std::vector<int> owners;
  // Each job is filled with a single value, so the first byte of a write names its job. At 100
  // bytes a chunk, 300 bytes make three writes each.
  for (const auto& w : sim->writes()) owners.push_back(w.data.front());
  EXPECT_THAT(owners, ElementsAre(1, 1, 1, 2, 2, 2));
}

TEST_F(BluetoothCommands, QueuedCommandsRunInOrderAndLogAtOnce) {
  add_tm(1);
  // Holds the first queued command, the scan, inside its window, so that the other four pile up
  // behind it.
  clock->close_gate();
  std::promise<void> all_done;
  std::vector<std::string> results;
  std::mutex results_mutex;
  // Runs on the cell's serial thread, not on the test's.
  auto note = [&](std::string r) {
    std::lock_guard lock(results_mutex);
    results.push_back(std::move(r));
  };
  // Writes 99 for a failed scan, which cannot be mistaken for the one printer expected.
  scan_bluetooth_printers_async(state, [&](auto r) { note(fmt::format("scan {}", r.ok() ? r.value().size() : 99)); });
  // Queued before the scan has found anything; it succeeds only because it runs after the scan has
  // finished.
  connect_bluetooth_printer_async(state, id_of(1), [&](auto r) { note(r.ok() ? r.value().name : r.error()); });
  print_bluetooth_async(state, bytes(150, 3), [&](auto r) { note(r.ok() ? "printed" : r.error()); });
  // The first 20 characters are just enough to hold {"is_connected":true.
  get_bluetooth_connection_status_async(state,
                                        [&](auto r) { note(ordered_json(r.value()).dump().substr(0, 20)); });
  disconnect_bluetooth_printer_async(state, [&](auto r) {
    note(r.ok() ? "disconnected" : r.error());
    // This command was queued last, so once the promise is set all five have reported.
    all_done.set_value();
  });
  // Every first record is written before the queued commands run.
  clock->wait_for_held(1);
  // Five commands but four records, since status writes none.
  EXPECT_THAT(capture.messages(),
              ElementsAre("📡 BLUETOOTH - Starting scan for printers",
                          "🔗 BLUETOOTH - Connecting to device: AA:BB:CC:DD:EE:01",
                          "🖨️ BLUETOOTH - Printing 150 bytes", "🔌 BLUETOOTH - Disconnecting..."));
  clock->open_gate();
  all_done.get_future().wait();
  // Read without the mutex: the promise was set after the last entry was added, so nothing else
  // touches the list.
  EXPECT_THAT(results, ElementsAre("scan 1", "TM-P20", "printed", R"({"is_connected":true)", "disconnected"));
  // The 150 bytes go out as one full chunk of 100 and a rest of 50.
  EXPECT_EQ(write_sizes(), (std::vector<std::size_t>{100, 50}));
}

// ---- the simulator the whole program can run with --------------------------------

TEST(BluetoothDemoSimulator, OffersFourPrintersAndRecordsWhatIsPrinted) {
#if !defined(VELLANES_TEST_HOOKS)
  GTEST_SKIP() << "the simulator's switches are read by the test build only";
#endif
  // The process id in the name keeps test processes that run side by side out of each other's
  // file.
  auto output = std::filesystem::temp_directory_path() / fmt::format("ble-sim-{}.bin", ::getpid());
  // Clears away a file left by an earlier run, which would upset the comparison at the end.
  std::filesystem::remove(output);
  ::setenv("VELLANES_BLE_SIMULATOR_OUTPUT", output.c_str(), 1);
  auto clock = std::make_shared<FakeClock>();
  // The variable is set only around the creation of the demo backend and removed right after it,
  // so that it does not reach the tests that follow.
  auto state = create_bluetooth_state(make_demo_central(clock), clock);
  ::unsetenv("VELLANES_BLE_SIMULATOR_OUTPUT");

  auto found = scan_bluetooth_printers(state);
  ASSERT_TRUE(found.ok());
  std::vector<std::string> rows;
  for (const auto& p : found.value()) rows.push_back(fmt::format("{} {} {}", p.id, p.name, p.codepage_mapping));
  EXPECT_THAT(rows, ElementsAre("0A:1B:2C:3D:4E:01 TM-P20II epson", "0A:1B:2C:3D:4E:02 STAR L200 star",
                                "0A:1B:2C:3D:4E:03 MPT-II mpt", "0A:1B:2C:3D:4E:04 BlueTooth Printer zjiang"));
  ASSERT_TRUE(connect_bluetooth_printer(state, "0A:1B:2C:3D:4E:02").ok());
  auto data = counting(230);
  ASSERT_TRUE(print_bluetooth(state, data).ok());
  std::ifstream in(output, std::ios::binary);
  // The extra parentheses around the first argument keep this from being read as the declaration
  // of a function.
  std::vector<std::uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The 230 bytes are sent in several writes, and the file has to hold them joined, with nothing
  // added between them.
  EXPECT_EQ(written, data);
  std::filesystem::remove(output);
}

TEST(BluetoothDemoSimulator, CanOfferNoPrinterOrFailTheFirstConnectionToOne) {
#if !defined(VELLANES_TEST_HOOKS)
  GTEST_SKIP() << "the simulator's switches are read by the test build only";
#endif
  auto clock = std::make_shared<FakeClock>();
  ::setenv("VELLANES_BLE_SIMULATOR_PRINTERS", "none", 1);
  // With "none" the demo backend still has an adapter, so the scan succeeds and its list is empty.
  auto empty = create_bluetooth_state(make_demo_central(clock), clock);
  ::unsetenv("VELLANES_BLE_SIMULATOR_PRINTERS");
  auto nothing = scan_bluetooth_printers(empty);
  ASSERT_TRUE(nothing.ok());
  EXPECT_TRUE(nothing.value().empty());

  ::setenv("VELLANES_BLE_SIMULATOR_FAIL_CONNECT", "0A:1B:2C:3D:4E:03", 1);
  auto state = create_bluetooth_state(make_demo_central(clock), clock);
  ::unsetenv("VELLANES_BLE_SIMULATOR_FAIL_CONNECT");
  ASSERT_EQ(scan_bluetooth_printers(state).value().size(), 4u);
  // Connected first, so that the failed attempt below has a printer to drop.
  ASSERT_TRUE(connect_bluetooth_printer(state, "0A:1B:2C:3D:4E:01").ok());
  auto failed = connect_bluetooth_printer(state, "0A:1B:2C:3D:4E:03");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Failed to connect: the printer did not answer");
  // The attempt dropped the printer connected before it.
  EXPECT_EQ(dump(get_bluetooth_connection_status(state).value()),
            R"({"is_connected":false,"connected_device":null,"is_scanning":false})");
  // Only the first attempt was set to fail; the second one, on the same state, goes through.
  auto again = connect_bluetooth_printer(state, "0A:1B:2C:3D:4E:03");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value().name, "MPT-II");
}

TEST(BluetoothDemoSimulator, IsChosenByTheEnvironment) {
#if !defined(VELLANES_TEST_HOOKS)
  GTEST_SKIP() << "the simulator's switches are read by the test build only";
#endif
  ::setenv("VELLANES_BLE_SIMULATOR", "1", 1);
  // Uses the overload without arguments, the one that picks the backend itself.
  auto state = create_bluetooth_state();
  ::unsetenv("VELLANES_BLE_SIMULATOR");
  // The type of the backend shows which one was picked; the cast gives null for any class not
  // derived from SimulatedCentral.
  EXPECT_NE(dynamic_cast<SimulatedCentral*>(state->central.get()), nullptr);
  EXPECT_EQ(dump(get_bluetooth_connection_status(state).value()),
            R"({"is_connected":false,"connected_device":null,"is_scanning":false})");
}

}  // namespace
}  // namespace vellanes::commands::bluetooth
