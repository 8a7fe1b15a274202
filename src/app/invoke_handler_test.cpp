/*
 * Drives the command dispatcher end to end: a call goes in by name with JSON arguments, and the
 * test checks the one answer that comes back. Most calls run against a stand-alone table whose
 * bodies only write what they received into a shared, locked record, so no printer, file or broker
 * is touched. Comparing the recorded thread with the test's own shows whether a command ran at
 * once or as a task. Tests that need a task to be still pending first fill the workers with
 * blocked tasks and release them later. The last fixture uses the program's real table for the
 * startup file and the window.
 */
#include "app/invoke_handler.hpp"

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "app/command_table.hpp"
#include "commands/application/application.hpp"
#include "file_handler/testing/shell_fakes.hpp"

namespace vellanes::app {
namespace {

using commands::bluetooth::BluetoothStateCell;
using commands::bluetooth::SharedBluetoothState;
using commands::mqtt::Auth;
using testing::CallAnswer;
using testing::TestApp;

// What the fake bodies saw: the command, its arguments as JSON, the thread.
struct Seen {
  std::string command;
  json arguments;
  // Taken inside the body, so it is the test's own thread for a sync command and a worker's for an
  // async one.
  std::thread::id thread;
};

// Held through a shared pointer that the table's bodies copy, so it lives as long as any of them.
// The lock is needed because async bodies append from worker threads while the test thread reads.
struct Recorder {
  std::mutex mutex;
  std::vector<Seen> calls;
  void record(std::string command, json arguments) {
    std::lock_guard lock(mutex);
    calls.push_back({std::move(command), std::move(arguments), std::this_thread::get_id()});
  }
  // Returns a copy made under the lock. A reference would escape the lock, and a later append
  // could move the elements while the test still looks at them.
  std::vector<Seen> all() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

// An absent auth becomes null, while a given one always has both keys. An auth with only the
// username "u" is recorded as username "u" and password null, so the two cases stay
// distinguishable in a comparison.
json auth_json(const std::optional<Auth>& auth) {
  if (!auth) return nullptr;
  return {{"username", auth->username ? json(*auth->username) : json(nullptr)},
          {"password", auth->password ? json(*auth->password) : json(nullptr)}};
}

int g_bluetooth_cell;  // only its address is used
// Every call makes a new owner of the same address, so two results are equal by pointer though
// they share no count. The empty deleter is essential: the default one would delete a global int
// through the wrong type. Nothing may dereference the pointer.
SharedBluetoothState fake_bluetooth_state() {
  return SharedBluetoothState(reinterpret_cast<BluetoothStateCell*>(&g_bluetooth_cell), [](BluetoothStateCell*) {});
}

// Keeps absent and empty apart: no value becomes null, an empty string stays an empty string.
json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

using enum CommandMode;
using Path = std::filesystem::path;
using Text = std::string;

// A table shaped like the program's (the same names, modes and arguments;
// checked below against command_table()) whose bodies record what reached them.
CommandTable recording_table(std::shared_ptr<Recorder> rec) {
  // True only if the state is registered and is the very pointer the fixture handed in. It
  // compares addresses and never looks inside the cell.
  auto same_state = [](const CommandCall& c) {
    auto state = c.bluetooth();
    return state.ok() && state.value().get() == fake_bluetooth_state().get();
  };
  // Captures the recorder by value, and the bodies below copy this lambda in turn, so each body
  // shares ownership of the recorder. Without a third argument the command succeeds with null, as
  // a command with nothing to return does.
  auto recorded = [rec](std::string name, json arguments, Answer answer = json(nullptr)) {
    rec->record(std::move(name), std::move(arguments));
    return answer;
  };
  // The rows must stand in the same order as in command_table(), because the test of all commands
  // compares the two tables by index.
  return {
      {"print", Sync, takes<Text, Bytes>({"printer", "data"}, [=](const CommandCall&, const Text& printer, const Bytes& data) {
         return recorded("print", {{"printer", printer}, {"data", data}});
       })},
      {"print_image_to_printer", Sync,
       takes<Text, Bytes, std::uint32_t, std::uint32_t>(
           {"printerName", "pngData", "widthMm", "heightMm"},
           [=](const CommandCall&, const Text& name, const Bytes& png, std::uint32_t w, std::uint32_t h) {
             return recorded("print_image_to_printer",
                             {{"printerName", name}, {"pngData", png}, {"widthMm", w}, {"heightMm", h}});
           })},
      {"get_all_printers", Sync,
       [=](const CommandCall&) {
         // The outer braces make an array holding one record, not the record itself. The sync test
         // below compares against exactly this value.
         return recorded("get_all_printers", json::object(),
                         json::array({{{"name", "Receipt"}, {"state", "idle"}, {"is_default", true}}}));
       }},
      {"get_startup_file", Sync,
       [=](const CommandCall& c) { return recorded("get_startup_file", {{"state", c.app_state().ok()}}); }},
      {"show_window", Sync,
       [=](const CommandCall& c) {
         // A missing window is recorded as an empty label instead of being answered as an error,
         // so this body succeeds either way.
         auto window = c.window();
         return recorded("show_window", {{"window", window.ok() ? window.value()->label() : ""}});
       }},
      {"atomic_write", Async,
       takes<Path, Text, std::optional<Text>>(
           {"filePath", "content", "expectedVersion"},
           [=](const CommandCall&, const Path& path, const Text& content, const std::optional<Text>& expected) {
             // Only these three arguments are read and recorded. The program's row goes on to read
             // keep, base, runs and count, which this body would ignore like any other extra
             // member.
             return recorded("atomic_write", {{"filePath", path.string()}, {"content", content}, {"expectedVersion", opt(expected)}});
           }),
       shell::Lane::Saves},
      {"check_for_update", Async,
       takes<std::optional<Text>>({"target"}, [=](const CommandCall&, const std::optional<Text>& target) {
         return recorded("check_for_update", {{"target", opt(target)}},
                         json{{"version", ""}, {"date", nullptr}, {"body", nullptr}, {"available", false}});
       })},
      {"download_and_install_update", Async,
       [=](const CommandCall&) { return recorded("download_and_install_update", json::object()); }},
      {"scan_bluetooth_printers", Async,
       [=](const CommandCall& c) { return recorded("scan_bluetooth_printers", {{"state", same_state(c)}}); }},
      {"connect_bluetooth_printer", Async, takes<Text>({"deviceId"}, [=](const CommandCall& c, const Text& id) {
         return recorded("connect_bluetooth_printer", {{"state", same_state(c)}, {"deviceId", id}});
       })},
      {"disconnect_bluetooth_printer", Async,
       [=](const CommandCall& c) { return recorded("disconnect_bluetooth_printer", {{"state", same_state(c)}}); }},
      {"get_bluetooth_connection_status", Async,
       [=](const CommandCall& c) { return recorded("get_bluetooth_connection_status", {{"state", same_state(c)}}); }},
      {"print_bluetooth", Async, takes<Bytes>({"data"}, [=](const CommandCall& c, const Bytes& data) {
         return recorded("print_bluetooth", {{"state", same_state(c)}, {"data", data}});
       })},
      {"send_mqtt_message", Async,
       takes<Text, Text, Text, std::uint8_t, bool, std::optional<Auth>>(
           {"brokerUrl", "topic", "message", "qos", "retain", "auth"},
           [=](const CommandCall&, const Text& url, const Text& topic, const Text& message, std::uint8_t qos, bool retain,
               const std::optional<Auth>& auth) {
             return recorded("send_mqtt_message", {{"brokerUrl", url}, {"topic", topic}, {"message", message},
                                                   {"qos", qos}, {"retain", retain}, {"auth", auth_json(auth)}});
           })},
      {"send_mqtt_messages_batch", Async,
       takes<Text, Text, std::vector<std::string>, std::uint8_t, bool, std::optional<Auth>, std::optional<std::uint64_t>>(
           {"brokerUrl", "topic", "messages", "qos", "retain", "auth", "delayMs"},
           [=](const CommandCall&, const Text& url, const Text& topic, const std::vector<std::string>& messages,
               std::uint8_t qos, bool retain, const std::optional<Auth>& auth, std::optional<std::uint64_t> delay) {
             // An absent delay is recorded as null, which keeps it distinct from a given delay of
             // 0.
             return recorded("send_mqtt_messages_batch",
                             {{"brokerUrl", url}, {"topic", topic}, {"messages", messages}, {"qos", qos},
                              {"retain", retain}, {"auth", auth_json(auth)}, {"delayMs", delay ? json(*delay) : json(nullptr)}});
           })},
      {"get_mqtt_password", Async, [=](const CommandCall&) { return recorded("get_mqtt_password", json::object()); }},
      {"set_mqtt_password", Async, takes<Text>({"password"}, [=](const CommandCall&, const Text& password) {
         return recorded("set_mqtt_password", {{"password", password}});
       })},
      {"read_document", Async, takes<Path>({"filePath"}, [=](const CommandCall&, const Path& path) {
         return recorded("read_document", {{"filePath", path.string()}});
       })},
  };
}

class Dispatcher : public ::testing::Test {
 protected:
  // Registers the fake Bluetooth state before any call is made. Without it the Bluetooth bodies
  // would record their state as false.
  Dispatcher()
      : recorder(std::make_shared<Recorder>()),
        app(make_invoke_handler(recording_table(recorder)),
            [](shell::Builder& b) { b.manage<SharedBluetoothState>(fake_bluetooth_state()); }) {}

  // Must stay declared above app: members are initialised in declaration order, and app's table is
  // built from this pointer. In the other order the bodies would be given a pointer that is not
  // yet constructed.
  std::shared_ptr<Recorder> recorder;
  TestApp app;
};

// A complete, valid call without auth. Tests copy it and change one key, so a refusal can only
// come from that key.
const json kMqtt = {{"brokerUrl", "mqtt://127.0.0.1:1883"}, {"topic", "t"}, {"message", "m"}, {"qos", 1},
                    {"retain", false}};
// Leaves out both optional arguments, auth and delayMs, which the batch command reads as absent.
const json kBatch = {{"brokerUrl", "mqtt://127.0.0.1:1883"}, {"topic", "t"}, {"messages", {"a", "b"}},
                     {"qos", 0}, {"retain", true}};

// The dispatcher declines these names and answers nothing itself; the not found text comes from
// the shell. The near misses differ from real names by case, a space or a newline, which an exact
// comparison must tell apart.
TEST_F(Dispatcher, NamesOutsideTheListAreAnsweredNotFoundByTheShell) {
  for (std::string name : {"Print", " print", "print ", "save_image_file", "", "SHOW_WINDOW", "atomic_write\n"}) {
    SCOPED_TRACE(name);
    // The arguments would be valid for print, so only the name can be the reason for the refusal.
    const CallAnswer answer = app.call_once(name, {{"printer", "P"}, {"data", json::array()}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "Command " + name + " not found");
  }
  EXPECT_TRUE(recorder->all().empty());
}

// Position i in the list of calls, in the program's table and in the recording table must be the
// same command. A new command therefore has to be added in all three places, at the same position.
TEST_F(Dispatcher, EveryCommandReachesItsOwnBodyInItsMode) {
  const std::vector<std::pair<std::string, json>> calls = {
      {"print", {{"printer", "P"}, {"data", {1, 2}}}},
      {"print_image_to_printer", {{"printerName", "P"}, {"pngData", {137}}, {"widthMm", 58}, {"heightMm", 40}}},
      {"get_all_printers", json::object()},
      {"get_startup_file", json::object()},
      {"show_window", json::object()},
      {"atomic_write", {{"filePath", "/tmp/a.vel"}, {"content", "[]"}}},
      {"check_for_update", json::object()},
      {"download_and_install_update", json::object()},
      {"scan_bluetooth_printers", json::object()},
      {"connect_bluetooth_printer", {{"deviceId", "AA:BB"}}},
      {"disconnect_bluetooth_printer", json::object()},
      {"get_bluetooth_connection_status", json::object()},
      {"print_bluetooth", {{"data", {27, 64}}}},
      {"send_mqtt_message", kMqtt},
      {"send_mqtt_messages_batch", kBatch},
      {"get_mqtt_password", json::object()},
      {"set_mqtt_password", {{"password", "s3cret"}}},
      {"read_document", {{"filePath", "/tmp/a.vel"}}},
  };
  const CommandTable& table = command_table();
  const CommandTable recording = recording_table(recorder);
  // Asserted before the loop because it indexes both tables by the position in calls; a shorter
  // table would be read past its end.
  ASSERT_EQ(table.size(), calls.size());
  ASSERT_EQ(recording.size(), calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const auto& [name, arguments] = calls[i];
    SCOPED_TRACE(name);
    EXPECT_EQ(table[i].name, name);
    EXPECT_EQ(recording[i].name, name);
    EXPECT_EQ(recording[i].mode, table[i].mode);
    EXPECT_EQ(recording[i].lane, table[i].lane);
    // Runs the recording body, not the program's. The program's table is used here only for its
    // names, modes and lanes.
    const CallAnswer answer = app.call_once(name, arguments);
    EXPECT_TRUE(answer.ok) << answer.value;
    const auto seen = recorder->all();
    // One more entry per call shows that exactly one body ran: after the third call, i is 2 and
    // three entries are expected.
    ASSERT_EQ(seen.size(), i + 1);
    EXPECT_EQ(seen.back().command, name);
    const bool sync = table[i].mode == CommandMode::Sync;
    // Checks both directions: a sync body must run on this thread, and an async body must not.
    EXPECT_EQ(sync, seen.back().thread == std::this_thread::get_id());
    // Only bodies that looked up shared state record this key. For the Bluetooth commands it means
    // the fixture's own pointer arrived, for get_startup_file that the application state was
    // found.
    if (seen.back().arguments.contains("state")) {
      EXPECT_EQ(seen.back().arguments["state"], true);
    }
  }
  // Written out by hand, so changing a mode in both tables alike, which the comparison above would
  // accept, still fails here.
  const std::vector<std::string> sync_names = {"print", "print_image_to_printer", "get_all_printers",
                                               "get_startup_file", "show_window"};
  for (const auto& command : table) {
    const bool listed = std::find(sync_names.begin(), sync_names.end(), command.name) != sync_names.end();
    EXPECT_EQ(command.mode == CommandMode::Sync, listed) << command.name;
  }
}

// Slow commands may take every worker; a document write still runs at once
// on a lane of its own.
TEST_F(Dispatcher, ASaveNeverWaitsBehindOtherCommands) {
  std::promise<void> release;
  // A shared future can be copied into every blocking task, and a single set_value then wakes them
  // all.
  std::shared_future<void> released = release.get_future().share();
  for (int i = 0; i < 64; ++i) app.app.spawn([released] { released.wait(); });
  // Checks the program's own table, in both directions: atomic_write has the saves lane and no
  // other command has it.
  for (const auto& command : command_table())
    EXPECT_EQ(command.lane == shell::Lane::Saves, command.name == "atomic_write") << command.name;

  auto answers = app.call("atomic_write", {{"filePath", "/tmp/a.vel"}, {"content", "[]"}});
  bool answered = false;
  // Drains the loop before each look, up to 500 times with 10 ms between, so about five seconds at
  // least. The limit turns a save stuck behind the blocked tasks into a failed test instead of an
  // endless wait.
  for (int i = 0; i < 500 && !answered; ++i) {
    app.loop->drain();
    answered = !answers->empty();
    if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Comes before the ASSERT, which leaves the test at once when it fails, so the blocked tasks are
  // let go on either path.
  release.set_value();
  ASSERT_TRUE(answered) << "the save waited behind the blocked workers";
  EXPECT_TRUE(answers->front().ok);
  app.settle();
}

TEST_F(Dispatcher, SyncCommandsAnswerBeforeAnyTaskRuns) {
  auto answers = app.call("get_all_printers");
  app.loop->drain();  // no worker is waited for
  // The body and its answer were completed inside the call itself, so one drain is enough and
  // settle is not needed.
  ASSERT_EQ(answers->size(), 1u);
  EXPECT_TRUE(answers->front().ok);
  EXPECT_EQ(answers->front().value,
            json::parse(R"([{"name":"Receipt","state":"idle","is_default":true}])"));
}

// Arguments are read in the order of the keys given to takes, not in the order of the JSON object.
// With print and an empty object both keys are missing, yet only printer is named.
TEST_F(Dispatcher, ArgumentErrorsNameTheFirstUnusableKeyAndSkipTheBody) {
  struct Case {
    std::string command;
    json arguments;
    std::string expected;  // the whole text, or its beginning when `prefix_only`
    bool prefix_only = false;
  };
  // Takes the base by value, so the shared sample stays intact for the next case. A discarded JSON
  // value serves as the mark for removing the key, since null is itself a value worth passing.
  auto with = [](json base, const std::string& key, json value) {
    if (value.is_discarded()) {
      base.erase(key);
    } else {
      base[key] = std::move(value);
    }
    return base;
  };
  const json image = {{"printerName", "P"}, {"pngData", {1}}, {"widthMm", 58}, {"heightMm", 40}};
  // The numbers sit just outside their types: 300 and 256 exceed the 255 of a byte, 4294967296 is
  // one more than 32 bits hold, and 18446744073709551616 one more than 64 bits hold. The path with
  // the NUL is built with its length, 15, because a plain literal would end at the NUL after ten
  // characters.
  const std::vector<Case> cases = {
      {"print", json::object(),
       "invalid args `printer` for command `print`: command print missing required key printer"},
      {"print", {{"printer", "P"}}, "invalid args `data` for command `print`: command print missing required key data"},
      {"print", {{"printer", nullptr}, {"data", {1}}},
       "invalid args `printer` for command `print`: invalid type: null, expected a string"},
      {"print", {{"printer", "P"}, {"data", {1, 300}}},
       "invalid args `data` for command `print`: invalid value: integer `300` at index 1, expected an integer "
       "from 0 to 255"},
      {"print_image_to_printer", with(image, "widthMm", 58.5),
       "invalid args `widthMm` for command `print_image_to_printer`: invalid type: floating point `58.5`", true},
      {"print_image_to_printer", with(image, "widthMm", -1),
       "invalid args `widthMm` for command `print_image_to_printer`: invalid value: integer `-1`", true},
      {"print_image_to_printer", with(image, "widthMm", 4294967296ull),
       "invalid args `widthMm` for command `print_image_to_printer`: invalid value: integer `4294967296`", true},
      {"print_image_to_printer", with(image, "heightMm", json(json::value_t::discarded)),
       "invalid args `heightMm` for command `print_image_to_printer`: command print_image_to_printer missing "
       "required key heightMm"},
      {"atomic_write", {{"filePath", "/tmp/a.vel"}},
       "invalid args `content` for command `atomic_write`: command atomic_write missing required key content"},
      // The file system would take the NUL as the name's end: /tmp/a.vel rewritten in place.
      {"atomic_write", {{"filePath", std::string("/tmp/a.vel\0.tmp", 15)}, {"content", "{}"}},
       "invalid args `filePath` for command `atomic_write`: invalid value: a path must not contain a NUL byte"},
      {"atomic_write", {{"filePath", 5}, {"content", "{}"}},
       "invalid args `filePath` for command `atomic_write`: invalid type: integer `5`, expected a string"},
      {"atomic_write", {{"filePath", "/tmp/a.vel"}, {"content", "[]"}, {"expectedVersion", 7}},
       "invalid args `expectedVersion` for command `atomic_write`: invalid type: integer `7`, expected a string"},
      {"read_document", json::object(),
       "invalid args `filePath` for command `read_document`: command read_document missing required key filePath"},
      {"connect_bluetooth_printer", json::object(),
       "invalid args `deviceId` for command `connect_bluetooth_printer`: command connect_bluetooth_printer missing "
       "required key deviceId"},
      {"check_for_update", {{"target", 3}},
       "invalid args `target` for command `check_for_update`: invalid type: integer `3`, expected a string"},
      {"send_mqtt_message", with(kMqtt, "auth", 5),
       "invalid args `auth` for command `send_mqtt_message`: invalid type: an integer, expected struct Auth"},
      {"send_mqtt_message", with(kMqtt, "qos", 256), "invalid args `qos` for command `send_mqtt_message`: ", true},
      {"send_mqtt_message", with(kMqtt, "retain", "true"),
       "invalid args `retain` for command `send_mqtt_message`: ", true},
      {"send_mqtt_messages_batch", with(kBatch, "messages", {"a", 1}),
       "invalid args `messages` for command `send_mqtt_messages_batch`: ", true},
      {"send_mqtt_messages_batch", with(kBatch, "delayMs", -1),
       "invalid args `delayMs` for command `send_mqtt_messages_batch`: ", true},
      {"send_mqtt_messages_batch", with(kBatch, "delayMs", json::parse("18446744073709551616")),
       "invalid args `delayMs` for command `send_mqtt_messages_batch`: ", true},
      {"print_bluetooth", {{"data", "x"}}, "invalid args `data` for command `print_bluetooth`: ", true},
      {"set_mqtt_password", json::object(),
       "invalid args `password` for command `set_mqtt_password`: command set_mqtt_password missing required key "
       "password"},
  };
  // The program's own table too: an argument error never reaches its body.
  TestApp program(make_invoke_handler(command_table()),
                  [](shell::Builder& b) { b.manage<SharedBluetoothState>(fake_bluetooth_state()); });
  // Each case must fail while its arguments are being read. A case with valid arguments would pass
  // on the recording table but reach a real body on the program's, which could write a file or use
  // the fake Bluetooth pointer.
  for (TestApp* target : {&app, &program}) {
    for (const auto& c : cases) {
      SCOPED_TRACE((target == &app ? "recording: " : "program: ") + c.command + " " + c.arguments.dump());
      const CallAnswer answer = target->call_once(c.command, c.arguments);
      ASSERT_FALSE(answer.ok);
      // Checked first, because get<std::string>() below throws on a value that is not a string.
      ASSERT_TRUE(answer.value.is_string());
      if (c.prefix_only) {
        EXPECT_TRUE(answer.value.get<std::string>().starts_with(c.expected)) << answer.value;
      } else {
        EXPECT_EQ(answer.value, c.expected);
      }
    }
  }
  // A body that ran despite its argument error would have left an entry here; this covers the
  // recording table only.
  EXPECT_TRUE(recorder->all().empty());
}

TEST_F(Dispatcher, AsyncArgumentErrorIsAnsweredFromWithinTheTask) {
  // Occupy every worker so that the command's task cannot run yet.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  for (int i = 0; i < 64; ++i) app.app.spawn([released] { released.wait(); });

  // The sample is const, so a lambda called on the spot builds the copy whose auth is a number.
  auto answers = app.call("send_mqtt_message", [] {
    json a = kMqtt;
    a["auth"] = 5;
    return a;
  }());
  // Had the dispatcher read the arguments before spawning the task, the error would already be
  // here. An empty list shows that the reading waits for a worker.
  app.loop->drain();
  EXPECT_TRUE(answers->empty()) << "the dispatcher answered before its task ran";

  release.set_value();
  app.settle();
  ASSERT_EQ(answers->size(), 1u);
  EXPECT_FALSE(answers->front().ok);
  EXPECT_EQ(answers->front().value,
            "invalid args `auth` for command `send_mqtt_message`: invalid type: an integer, expected struct Auth");
}

// Absent and null both reach the body as no value, while an empty string is passed on as given.
// Auth is accepted as an object, where a missing password becomes null, or as an array by
// position: "u", "p" gives username "u" and password "p".
TEST_F(Dispatcher, OptionalArgumentsAbsentNullOrGiven) {
  struct Case {
    std::string command;
    json arguments;
    std::string key;
    json received;
  };
  auto mqtt_with_auth = [](json auth) {
    json a = kMqtt;
    a["auth"] = std::move(auth);
    return a;
  };
  const std::vector<Case> cases = {
      {"check_for_update", json::object(), "target", nullptr},
      {"check_for_update", {{"target", nullptr}}, "target", nullptr},
      {"check_for_update", {{"target", ""}}, "target", ""},
      {"check_for_update", {{"target", "linux-x86_64"}}, "target", "linux-x86_64"},
      {"send_mqtt_message", kMqtt, "auth", nullptr},
      {"send_mqtt_message", mqtt_with_auth(nullptr), "auth", nullptr},
      {"send_mqtt_message", mqtt_with_auth({{"username", "u"}}), "auth", {{"username", "u"}, {"password", nullptr}}},
      {"send_mqtt_message", mqtt_with_auth({"u", "p"}), "auth", {{"username", "u"}, {"password", "p"}}},
      {"send_mqtt_messages_batch", kBatch, "delayMs", nullptr},
      {"send_mqtt_messages_batch", [] { json a = kBatch; a["delayMs"] = 250; return a; }(), "delayMs", 250},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.arguments.dump());
    const CallAnswer answer = app.call_once(c.command, c.arguments);
    EXPECT_TRUE(answer.ok) << answer.value;
    // The record grows from case to case, so the last entry belongs to the call just answered.
    auto seen = recorder->all();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().arguments[c.key], c.received);
  }
}

// Arguments are looked up by exact key, so the order of the object does not matter and "Printer"
// does not override "printer". Comparing the whole record shows that the unknown members never
// reached the body.
TEST_F(Dispatcher, ExtraMembersChangeNothing) {
  const CallAnswer answer =
      app.call_once("print", {{"data", {1, 2}}, {"printer", "P"}, {"copies", 3}, {"Printer", "other"}});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, nullptr);
  auto seen = recorder->all();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].arguments, json({{"printer", "P"}, {"data", {1, 2}}}));
}

// The refusal comes from reading an argument, so it names the first key of the command. A command
// whose body reads nothing, like get_all_printers, succeeds with the same payload.
TEST_F(Dispatcher, BytesPayloadIsRefusedForCommandsWithArguments) {
  const CallAnswer print = app.call_once("print", json::object(), true);
  EXPECT_FALSE(print.ok);
  EXPECT_EQ(print.value,
            "invalid args `printer` for command `print`: command print expected a value for key printer but the IPC "
            "call used a bytes payload");
  const CallAnswer batch = app.call_once("send_mqtt_messages_batch", json::object(), true);
  EXPECT_EQ(batch.value,
            "invalid args `brokerUrl` for command `send_mqtt_messages_batch`: command send_mqtt_messages_batch "
            "expected a value for key brokerUrl but the IPC call used a bytes payload");
  // Nothing to read, nothing refused.
  EXPECT_TRUE(app.call_once("get_all_printers", json::object(), true).ok);
}

TEST(DispatcherFailures, BodyErrorsPassUnchangedAndFaultsStillGetOneAnswer) {
  // One row for each way a body can fail: a returned error, a standard exception, the same from
  // within a task, and a thrown int that only the catch-all handler can take. The throwing rows
  // read no arguments, so whatever is sent with them cannot be refused first.
  CommandTable table{
      {"print", Sync, takes<Text, Bytes>({"printer", "data"}, [](const CommandCall&, const Text& printer, const Bytes&) -> Answer {
         return fail("No printer named \"" + printer + "\"");
       })},
      {"get_all_printers", Sync, [](const CommandCall&) -> Answer { throw std::runtime_error("spooler exploded"); }},
      {"atomic_write", Async, [](const CommandCall&) -> Answer { throw std::runtime_error("boom"); }},
      {"download_and_install_update", Async, [](const CommandCall&) -> Answer { throw 42; }},
  };
  // The program's own row, in an application with no Bluetooth state.
  for (const auto& command : command_table())
    if (command.name == "get_bluetooth_connection_status") table.push_back(command);
  // Built without registering a Bluetooth state, which the row copied from the program's table
  // needs in order to fail. The row has to be added before this line, since the table is moved
  // away here.
  TestApp app(make_invoke_handler(std::move(table)));

  const CallAnswer print = app.call_once("print", {{"printer", "X"}, {"data", json::array()}});
  EXPECT_FALSE(print.ok);
  // The text a body returns comes back as it is; only escaped exceptions get the prefix with the
  // command's name.
  EXPECT_EQ(print.value, "No printer named \"X\"");

  EXPECT_EQ(app.call_once("get_all_printers").value, "Command get_all_printers failed: spooler exploded");
  EXPECT_EQ(app.call_once("atomic_write", {{"filePath", "/a.vel"}, {"content", ""}}).value,
            "Command atomic_write failed: boom");
  EXPECT_EQ(app.call_once("download_and_install_update").value,
            "Command download_and_install_update failed with an unexpected error");
  // Shared state missing: still one answer.
  EXPECT_EQ(app.call_once("get_bluetooth_connection_status").value,
            "The Bluetooth state is not available");
  // A name outside this table is declined, and the shell answers it.
  EXPECT_EQ(app.call_once("check_for_update").value, "Command check_for_update not found");
}

// The application commands through the dispatcher, with their real bodies.
class ApplicationCommands : public ::testing::Test {
 protected:
  // Each test gets a fresh application over the real table, so a startup file or a focus error set
  // in one does not carry over to the next.
  TestApp app{make_invoke_handler(command_table())};
};

// The first call takes the path out of the application state, so a second one, such as after a
// page reload, does not open the same file again. Having no path left is a success answered with
// null, not an error.
TEST_F(ApplicationCommands, StartupFileIsHandedOverOnce) {
  app.state().startup_file = "/home/u/notes.vel";
  const CallAnswer first = app.call_once("get_startup_file");
  EXPECT_TRUE(first.ok);
  EXPECT_EQ(first.value, "/home/u/notes.vel");
  const CallAnswer second = app.call_once("get_startup_file");
  EXPECT_TRUE(second.ok);
  EXPECT_EQ(second.value, nullptr);
}

// Showing a window that is already visible is no special case: two calls must give two show calls
// and two focus calls.
TEST_F(ApplicationCommands, ShowWindowTwiceSucceedsBothTimes) {
  for (int i = 0; i < 2; ++i) {
    const CallAnswer answer = app.call_once("show_window");
    EXPECT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(answer.value, nullptr);
  }
  EXPECT_EQ(app.main->show_calls, 2);
  EXPECT_EQ(app.main->focus_calls, 2);
  EXPECT_TRUE(app.main->visible);

  // Makes only the focus step fail, to check that its reason reaches the caller behind a prefix
  // naming the step.
  app.main->focus_error = "focus stealing prevented";
  const CallAnswer refused = app.call_once("show_window");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "Failed to focus window: focus stealing prevented");
}

}  // namespace
}  // namespace vellanes::app
