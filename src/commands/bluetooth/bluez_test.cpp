// The BlueZ backend against a stand-in daemon on a private bus, driven
// through the printer commands.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/bluetooth/ble_bluez.hpp"
#include "commands/bluetooth/ble_simulator.hpp"
#include "commands/bluetooth/bluetooth.hpp"
#include "commands/bluetooth/fake_bluez.hpp"

namespace vellanes::commands::bluetooth {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsSupersetOf;
using namespace testing_support;

// The printer's service and the characteristic that takes print data; tm_printer() offers both,
// and the print test expects its writes to land on the second.
const char* kIssc = "49535343-fe7d-4ae5-8fa9-9fafd205e455";
const char* kIsscChar = "49535343-8841-43f4-a8d4-ecbe34729bb3";

// Started on first use and shared by the whole test process, so one dbus-daemon serves the tests
// in turn. A FakeBluez gives up the org.bluez name when it is destroyed, which lets the next test
// claim it.
PrivateBus& bus() {
  static PrivateBus instance;
  return instance;
}

// The order of services and characteristics fixes the object paths the fake hands out. Handles
// start at 0x10 and another 0x10 is added after a service: service0010 with char0011, then
// service0021 with char0022 (notify) and char0023 (kIsscChar), the path the print test compares.
FakeDevice tm_printer(std::string address) {
  return FakeDevice{std::move(address),
                    "TM-P20",
                    {kIssc, "00001800-0000-1000-8000-00805f9b34fb"},
                    -58,
                    {{"00001800-0000-1000-8000-00805f9b34fb", {{"00002a00-0000-1000-8000-00805f9b34fb", {"read"}}}},
                     {kIssc, {{"49535343-1e4d-4bd9-ba61-23c647249616", {"notify"}},
                              {kIsscChar, {"write-without-response", "write"}}}}},
                    false,
                    std::nullopt};
}

class BluetoothBluez : public testing::Test {
 protected:
  // PrivateBus leaves its address empty when it finds no dbus-daemon; skipping here keeps the test
  // body from running.
  void SetUp() override {
    if (bus().address().empty()) GTEST_SKIP() << "dbus-daemon is not installed";
  }
  // The connect limit of 300 ms also appears in the error text that the hanging test compares, so
  // both have to change together.
  SharedBluetoothState state_on_bus() {
    BluezOptions options;
    options.connect_timeout = 300ms;
    options.write_timeout = 300ms;
    options.discovery_timeout = 300ms;
    options.call_timeout = 2000ms;
    auto central = make_bluez_central(bus().address(), options);
    EXPECT_TRUE(central.ok());
    auto clock = std::make_shared<FakeClock>();
    return create_bluetooth_state(central.value(), clock);
  }
};

TEST_F(BluetoothBluez, ScanConnectPrintDisconnectReachTheDaemon) {
  // The first check shows that no earlier fake left its name behind. The second can follow at once
  // because the FakeBluez constructor returns only after the name was requested.
  EXPECT_FALSE(bus_has_bluez(bus().address()));
  FakeBluez fake(bus().address());
  EXPECT_TRUE(bus_has_bluez(bus().address()));
  fake.add_device(tm_printer("0A:1B:2C:3D:4E:5F"));
  // A nullopt name makes the fake leave out the Name property altogether, rather than export an
  // empty one.
  fake.add_device(FakeDevice{"0A:1B:2C:3D:4E:60",
                             std::nullopt,
                             {"000018f0-0000-1000-8000-00805f9b34fb"},
                             -71,
                             {{"000018f0-0000-1000-8000-00805f9b34fb", {{"00002af1-0000-1000-8000-00805f9b34fb", {"write"}}}}},
                             false,
                             std::nullopt});
  fake.add_device(FakeDevice{"0A:1B:2C:3D:4E:61", "MPT-II", {"000018f0-0000-1000-8000-00805f9b34fb"},
                             std::nullopt, {}, false, std::nullopt});
  auto state = state_on_bus();

  // The -58 expected below has to be read while discovery runs, because the fake drops RSSI on
  // StopDiscovery.
  auto found = scan_bluetooth_printers(state);
  ASSERT_TRUE(found.ok()) << found.error();
  std::vector<std::string> rows;
  for (const auto& p : found.value()) rows.push_back(ordered_json(p).dump());
  EXPECT_THAT(rows, ElementsAre(
                        R"({"id":"0A:1B:2C:3D:4E:5F","name":"TM-P20","language":"esc-pos","codepage_mapping":"epson","rssi":-58})",
                        // Listing 18F0, the MPT-II is taken by the third row's service test.
                        R"({"id":"0A:1B:2C:3D:4E:61","name":"MPT-II","language":"esc-pos","codepage_mapping":"zjiang","rssi":null})"));
  // The order is exact: the filter goes first. Reads of the object tree do not show up here, as
  // the fake does not record GetManagedObjects.
  EXPECT_THAT(fake.calls(), ElementsAre("SetDiscoveryFilter", "StartDiscovery", "StopDiscovery"));

  auto info = connect_bluetooth_printer(state, "0A:1B:2C:3D:4E:5F");
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_TRUE(fake.connected("0A:1B:2C:3D:4E:5F"));
  EXPECT_TRUE(get_bluetooth_connection_status(state).value().is_connected);

  // The values 0 to 249 are all distinct, so a swapped, lost or doubled chunk would show when the
  // joined data is compared. The split is 100 + 100 + 50.
  std::vector<std::uint8_t> data(250);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  ASSERT_TRUE(print_bluetooth(state, data).ok());
  auto writes = fake.writes();
  ASSERT_EQ(writes.size(), 3u);
  std::vector<std::uint8_t> received;
  for (const auto& w : writes) {
    // The write characteristic of the ISSC service, not the notify one.
    EXPECT_EQ(w.path, "/org/bluez/hci0/dev_0A_1B_2C_3D_4E_5F/service0021/char0023");
    // The characteristic also offers write-without-response, but the acknowledged kind is
    // expected; only that one brings a refusal back to the caller.
    EXPECT_EQ(w.type, "request");
    received.insert(received.end(), w.value.begin(), w.value.end());
  }
  EXPECT_EQ(writes[0].value.size(), 100u);
  EXPECT_EQ(writes[2].value.size(), 50u);
  EXPECT_EQ(received, data);

  ASSERT_TRUE(disconnect_bluetooth_printer(state).ok());
  EXPECT_FALSE(fake.connected("0A:1B:2C:3D:4E:5F"));
  EXPECT_THAT(fake.calls(), IsSupersetOf({"Connect /org/bluez/hci0/dev_0A_1B_2C_3D_4E_5F",
                                          "Disconnect /org/bluez/hci0/dev_0A_1B_2C_3D_4E_5F"}));

  // A device without a name: discovered by the scan but not listed.
  auto unnamed = connect_bluetooth_printer(state, "0A:1B:2C:3D:4E:60");
  ASSERT_TRUE(unnamed.ok()) << unnamed.error();
  // The -71 must have been kept from the scan, since the fake no longer holds an RSSI by now.
  EXPECT_EQ(ordered_json(unnamed.value()).dump(),
            R"({"id":"0A:1B:2C:3D:4E:60","name":"Unknown","language":"esc-pos","codepage_mapping":"zjiang","rssi":-71})");
}

TEST_F(BluetoothBluez, HangingConnectIsCalledOffAfterItsTimeLimit) {
  FakeBluez fake(bus().address());
  auto hanging = tm_printer("0A:1B:2C:3D:4E:70");
  // The fake keeps the Connect call unanswered, so the 300 ms limit has to end the wait, well
  // before the 2000 ms call limit.
  hanging.connect_hangs = true;
  fake.add_device(hanging);
  auto state = state_on_bus();
  ASSERT_TRUE(scan_bluetooth_printers(state).ok());
  auto info = connect_bluetooth_printer(state, "0A:1B:2C:3D:4E:70");
  ASSERT_FALSE(info.ok());
  EXPECT_EQ(info.error(), "Failed to connect: timed out after 300 ms");
  // Returning an error is not enough: the daemon must also be told to stop its attempt.
  EXPECT_THAT(fake.calls(), IsSupersetOf({"Disconnect /org/bluez/hci0/dev_0A_1B_2C_3D_4E_70"}));
}

TEST_F(BluetoothBluez, RejectedWriteNamesTheChunkAndTheDaemonsText) {
  FakeBluez fake(bus().address());
  auto refusing = tm_printer("0A:1B:2C:3D:4E:71");
  refusing.write_error = "Not permitted";
  fake.add_device(refusing);
  auto state = state_on_bus();
  ASSERT_TRUE(scan_bluetooth_printers(state).ok());
  ASSERT_TRUE(connect_bluetooth_printer(state, "0A:1B:2C:3D:4E:71").ok());
  // Ten bytes fit in one chunk, and chunks are counted from 1. The text is the daemon's message
  // without the D-Bus error name.
  EXPECT_EQ(print_bluetooth(state, std::vector<std::uint8_t>(10, 1)).error(), "Failed to write chunk 1: Not permitted");
}

TEST_F(BluetoothBluez, DaemonWithoutAdapterMeansNoAdapter) {
  // The org.bluez name is still claimed and the object tree still answers, but it holds no
  // Adapter1.
  FakeBluez fake(bus().address(), /*with_adapter=*/false);
  auto state = state_on_bus();
  EXPECT_EQ(scan_bluetooth_printers(state).error(), "No Bluetooth adapter found");
  // A scan that fails early must not leave the scanning flag set.
  EXPECT_FALSE(get_bluetooth_connection_status(state).value().is_scanning);
}

TEST_F(BluetoothBluez, UnreachableBusIsReported) {
  // The failure has to show when the central is made, not at the first scan; the presence check
  // reports it as a plain false.
  EXPECT_FALSE(make_bluez_central("unix:path=/nonexistent/bus").ok());
  EXPECT_FALSE(bus_has_bluez("unix:path=/nonexistent/bus"));
}

}  // namespace
}  // namespace vellanes::commands::bluetooth
