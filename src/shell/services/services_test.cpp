#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <atomic>
#include <random>
#include <set>
#include <thread>

#include "shell/core/json_input.hpp"
#include "shell/core/logging.hpp"
#include "shell/core/page_bridge.hpp"
#include "shell/core/testing.hpp"
#include "shell/services/fs_service.hpp"
#include "shell/services/general_services.hpp"
#include "shell/services/hand_off.hpp"
#include "shell/services/log_service.hpp"
#include "shell/services/opener_service.hpp"
#include "shell/services/path_scope.hpp"
#include "shell/services/single_instance.hpp"
#include "shell/services/store.hpp"
#include "shell/services/window_service.hpp"
#include "config/permissions/authority.hpp"
#include "config/permissions/catalogue.hpp"

namespace vellanes::shell {
namespace {

namespace fs = std::filesystem;
using testing::FakeWindow;
using testing::ManualLoop;
using testing::RecordedCall;

fs::path temp_dir(const std::string& name) {
  auto dir = fs::temp_directory_path() / ("vellanes-services-" + name + "-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  return dir;
}

struct Harness {
  std::shared_ptr<ManualLoop> loop = std::make_shared<ManualLoop>();
  std::shared_ptr<AppCore> core;
  std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
  fs::path dir;

  explicit Harness(std::vector<std::unique_ptr<Service>> services, std::string name = "h") {
    dir = temp_dir(name);
    Builder builder;
    for (auto& s : services) builder.plugin(std::move(s));
    config::ApplicationContext context;
    context.config.identifier = "com.vellanes";
    context.config.product_name = "Vellanes";
    context.config.version = "0.8.6";
    context.package.name = "Vellanes";
    context.authority = config::build_permission_authority();
    Paths paths;
    paths.app_data_dir = dir / "data";
    paths.log_dir = dir / "data" / "logs";
    paths.runtime_dir = dir / "runtime";
    core = builder.assemble(std::move(context), paths, loop);
    core->windows["main"] = window;
  }
  AppHandle app() const { return AppHandle(core); }

  RecordedCall call(const std::string& command, json args = json::object(), bool local = true) {
    RecordedCall rec;
    config::Caller caller{"main", "main", local, local ? "vellanes://localhost/index.html" : "https://example.org/"};
    route_call(app(), rec.invocation(loop, command, std::move(args)), caller);
    loop->run_pending();
    return rec;
  }
};

std::vector<std::unique_ptr<Service>> all_services() {
  std::vector<std::unique_ptr<Service>> s;
  s.push_back(std::make_unique<services::StoreService>());
  s.push_back(std::make_unique<services::FsService>());
  s.push_back(std::make_unique<services::EventService>());
  s.push_back(std::make_unique<services::AppInfoService>());
  return s;
}

TEST(Routing, ServiceCallsGoThroughTheAuthorityAndTheirService) {
  Harness h(all_services());
  ASSERT_TRUE(setup_services(h.app()).ok());
  auto version = h.call("plugin:app|version");
  ASSERT_TRUE(version.ok());
  EXPECT_EQ(version.value(), "0.8.6");

  struct Case {
    std::string command;
    std::string error;
  } cases[] = {
      {"plugin:fs|read_file", "Command plugin:fs|read_file not allowed by ACL"},
      {"plugin:os|platform", "Command plugin:os|platform not allowed by ACL"},
      {"plugin:FS|write_text_file", "Command plugin:FS|write_text_file not allowed by ACL"},
      {"plugin:window-state|restore_state", "plugin window-state not found"},
      {"plugin:fs|open", "Command open not found"},
      {"Print", "Command Print not found"},
  };
  for (const auto& c : cases) {
    auto r = h.call(c.command);
    ASSERT_TRUE(r.answered()) << c.command;
    EXPECT_FALSE(r.ok()) << c.command;
    EXPECT_EQ(r.value(), c.error) << c.command;
  }
  auto remote = h.call("plugin:app|version", json::object(), /*local=*/false);
  EXPECT_EQ(remote.value(), "Command plugin:app|version not allowed by ACL");
}

TEST(Responder, AnAbandonedCallIsAnsweredWithAnError) {
  auto loop = std::make_shared<ManualLoop>();
  RecordedCall rec;
  { auto call = rec.invocation(loop, "x"); }
  loop->run_pending();
  ASSERT_TRUE(rec.answered());
  EXPECT_FALSE(rec.ok());
}

TEST(WorkerPool, AFailingTaskDoesNotStopThePool) {
  WorkerPool pool(2);
  std::atomic<int> ran{0};
  pool.spawn([] { throw std::runtime_error("boom"); });
  pool.spawn([&] { ++ran; });
  pool.drain();
  EXPECT_EQ(ran.load(), 1);
}

TEST(Store, SetSaveAndLoadTheSameStoreTwice) {
  Harness h(all_services(), "store");
  ASSERT_TRUE(setup_services(h.app()).ok());
  auto first = h.call("plugin:store|load", {{"path", "configuration.json"}});
  auto second = h.call("plugin:store|load", {{"path", "configuration.json"}});
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.value(), second.value());
  const auto rid = first.value();
  EXPECT_TRUE(h.call("plugin:store|set", {{"rid", rid}, {"key", "updateChannel"}, {"value", {{"value", "beta"}}}}).ok());
  EXPECT_TRUE(h.call("plugin:store|save", {{"rid", rid}}).ok());
  std::ifstream in(h.dir / "data" / "configuration.json");
  json saved = json::parse(in);
  EXPECT_EQ(saved["updateChannel"]["value"], "beta");
  // Native readers share the store the page writes.
  auto store = h.app().service<services::StoreService>()->store("configuration.json");
  ASSERT_TRUE(store.ok());
  EXPECT_EQ(store.value()->get("updateChannel")->at("value"), "beta");
  auto got = h.call("plugin:store|get", {{"rid", rid}, {"key", "missing"}});
  EXPECT_EQ(got.value(), json::array({nullptr, false}));
  EXPECT_FALSE(h.call("plugin:store|load", {{"path", "../escape.json"}}).ok());
}

TEST(Store, SavesAtTheSameTimeLeaveACompleteFileWithTheLastValues) {
  // The page's save and a native one (the updater's before it ends the
  // program) can run at once on different threads.
  auto dir = temp_dir("concurrent-saves");
  services::Store store(dir / "configuration.json");
  constexpr int kThreads = 6;
  constexpr int kRounds = 40;
  std::atomic<int> broken{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        store.set("key" + std::to_string(t), std::string(2000 + round * 50, static_cast<char>('a' + t)));
        if (!store.save().ok()) ++broken;
        std::ifstream in(dir / "configuration.json");
        if (!json::accept(in)) ++broken;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(broken.load(), 0);
  services::Store read_back(dir / "configuration.json");
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(read_back.get("key" + std::to_string(t)), store.get("key" + std::to_string(t))) << t;
  }
}

TEST(Store, AnInvalidOrTooDeepFileGivesAnEmptyStore) {
  auto dir = temp_dir("invalid");
  for (const std::string& text : {std::string("{not json"), std::string("[1]"),
                                 R"({"theme":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}"}) {
    std::ofstream(dir / "configuration.json", std::ios::trunc) << text;
    services::Store store(dir / "configuration.json");
    EXPECT_EQ(store.length(), 0u) << text.substr(0, 20);
  }
}

TEST(FileSystem, WritesReadsRenamesAndRemovesAbsolutePathsOnly) {
  Harness h(all_services(), "fs");
  const std::string file = (h.dir / "a.vel").string();
  EXPECT_TRUE(h.call("plugin:fs|write_text_file", {{"path", file}, {"contents", "héllo"}}).ok());
  EXPECT_EQ(h.call("plugin:fs|read_text_file", {{"path", file}}).value(), "héllo");
  EXPECT_TRUE(h.call("plugin:fs|write_file", {{"path", file}, {"data", {104, 105}}}).ok());
  EXPECT_EQ(h.call("plugin:fs|read_text_file", {{"path", file}}).value(), "hi");
  const std::string moved = (h.dir / "b.vel").string();
  EXPECT_TRUE(h.call("plugin:fs|rename", {{"oldPath", file}, {"newPath", moved}}).ok());
  EXPECT_EQ(h.call("plugin:fs|exists", {{"path", file}}).value(), false);
  EXPECT_EQ(h.call("plugin:fs|exists", {{"path", moved}}).value(), true);
  EXPECT_TRUE(h.call("plugin:fs|remove", {{"path", moved}}).ok());
  EXPECT_EQ(h.call("plugin:fs|exists", {{"path", moved}}).value(), false);
  EXPECT_FALSE(h.call("plugin:fs|exists", {{"path", "relative.vel"}}).ok());
  EXPECT_FALSE(h.call("plugin:fs|write_file", {{"path", file}, {"data", {300}}}).ok());
  std::ofstream(h.dir / "bad.txt", std::ios::binary) << "a\xff" "b";
  EXPECT_EQ(h.call("plugin:fs|read_text_file", {{"path", (h.dir / "bad.txt").string()}}).value(), "a\xEF\xBF\xBD" "b");
  // A FIFO is refused at once instead of waiting for a writer.
  const std::string fifo = (h.dir / "fifo.vel").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto refused = h.call("plugin:fs|read_text_file", {{"path", fifo}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.value(), "failed to open file at path: " + fifo + " with error: it is not a regular file");
}

TEST(PathScope, PatternsAndDenials) {
  EXPECT_TRUE(services::path_pattern_match("**", "/any/where"));
  EXPECT_TRUE(services::path_pattern_match("/home/*/x", "/home/a/x"));
  EXPECT_FALSE(services::path_pattern_match("/home/*/x", "/home/a/b/x"));
  EXPECT_TRUE(services::path_pattern_match("/home/**/x", "/home/a/b/x"));
  services::PathScope scope({json{{"path", "**"}}}, {json{{"path", "/secret/**"}}});
  EXPECT_TRUE(scope.allows("/tmp/a"));
  EXPECT_FALSE(scope.allows("/secret/a"));
  EXPECT_FALSE(services::PathScope({}, {}).allows("/tmp/a"));
}

TEST(Events, DeliveredOnTheMainLoopInOrderToListenersOnly) {
  Harness h(all_services(), "events");
  EXPECT_TRUE(h.call("plugin:event|listen", {{"event", "file-opened"}, {"handler", 7}}).ok());
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) (void)h.app().emit("file-opened", "/a" + std::to_string(i));
  (void)h.app().emit("other", 1);
  EXPECT_TRUE(h.window->events.empty());  // never from inside the caller
  h.loop->run_pending();
  ASSERT_EQ(h.window->events.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(h.window->events[i].payload, "/a" + std::to_string(i));
    EXPECT_EQ(h.window->events[i].handler, 7);
  }
  EXPECT_TRUE(h.call("plugin:event|unlisten", {{"event", "file-opened"}, {"eventId", 7}}).ok());
  (void)h.app().emit("file-opened", "/late");
  h.loop->run_pending();
  EXPECT_EQ(h.window->events.size(), 4u);
}

TEST(Opener, OpensOnlyAddressesOnOurHosts) {
  std::vector<std::string> opened;
  std::vector<std::unique_ptr<Service>> s;
  s.push_back(std::make_unique<services::OpenerService>([&](const std::string&, const std::string& uri) {
    opened.push_back(uri);
    return success();
  }));
  Harness h(std::move(s), "opener");
  EXPECT_TRUE(h.call("plugin:opener|open_url", {{"url", "https://vellanes.io/support/printing"}}).ok());
  auto refused = h.call("plugin:opener|open_url", {{"url", "https://example.org/"}});
  EXPECT_EQ(refused.value(), "Not allowed to open url https://example.org/");
  EXPECT_EQ(opened, std::vector<std::string>{"https://vellanes.io/support/printing"});
}

TEST(LogFiles, ReplacedAboveTheLimitAppendedOtherwise) {
  auto dir = temp_dir("logs");
  auto big = dir / "big.log";
  auto small = dir / "small.log";
  std::ofstream(big) << std::string(services::kLogFileLimit + 1, 'x');
  std::ofstream(small) << std::string(services::kLogFileLimit, 'x');
  for (auto& f : {big, small}) {
    auto file = services::LogFile::open(f);
    ASSERT_TRUE(file.ok());
    file.value()->write_line("line");
  }
  EXPECT_EQ(fs::file_size(big), 5u);
  EXPECT_EQ(fs::file_size(small), services::kLogFileLimit + 5);
}

TEST(LogFiles, StayWithinTheLimitWhileTheProgramRuns) {
  auto path = temp_dir("logs-running") / "logs.log";
  auto file = services::LogFile::open(path, 100);
  ASSERT_TRUE(file.ok());
  const std::string line(29, 'r');  // 30 bytes with its line end
  for (int i = 0; i < 4; ++i) file.value()->write_line(line);
  EXPECT_EQ(fs::file_size(path), 120u);  // the record that crossed the limit is kept
  file.value()->write_line("next");      // and the next one begins the file anew
  EXPECT_EQ(fs::file_size(path), 5u);
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "next\n");
}

TEST(LogFiles, AreTheUsersAloneInAFolderOfTheirOwn) {
  auto dir = temp_dir("logs-modes") / "data" / "logs";
  ASSERT_TRUE(services::prepare_log_folder(dir).ok());
  // A file left readable by an earlier version is taken back.
  std::ofstream(dir / "old.log") << "x\n";
  fs::permissions(dir / "old.log", fs::perms(0644));
  for (const char* name : {"new.log", "old.log"}) {
    ASSERT_TRUE(services::LogFile::open(dir / name).ok());
    struct stat st {};
    ASSERT_EQ(::stat((dir / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A link in the file's place is not followed.
  fs::create_symlink(dir / "elsewhere.log", dir / "link.log");
  EXPECT_FALSE(services::LogFile::open(dir / "link.log").ok());
  EXPECT_FALSE(fs::exists(dir / "elsewhere.log"));
}

TEST(LogFormat, ControlCharactersInValuesCannotForgeALine) {
  const auto time = std::chrono::system_clock::from_time_t(0);
  struct Case {
    std::string message;
    std::string written;
  } cases[] = {
      {"opened /tmp/a.vel\n[1970-01-01][00:00:00][vellane_lib::app][INFO] forged",
       "opened /tmp/a.vel\\n[1970-01-01][00:00:00][vellane_lib::app][INFO] forged"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"cr\rtab\tesc\x1b[31mdel\x7f", "cr\\rtab\\tesc\\x1b[31mdel\\x7f"},
      {"c1 \xc2\x9b" "31m", "c1 \\u009b31m"},
      {"caf\xc3\xa9 \xf0\x9f\x93\x81 kept", "caf\xc3\xa9 \xf0\x9f\x93\x81 kept"},
  };
  for (const auto& c : cases) {
    log::Record r{log::Level::Info, "vellane_lib::app", c.message, time};
    EXPECT_EQ(log::format_line(r), "[1970-01-01][00:00:00][vellane_lib::app][INFO] " + c.written);
  }
}

TEST(LogFormat, UtcDateAndTimeTargetAndLevel) {
  // 2024-03-01 00:30 at UTC+2 is 2024-02-29 22:30 UTC.
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 1;
  t.tm_mday = 29;
  t.tm_hour = 22;
  t.tm_min = 30;
  auto time = std::chrono::system_clock::from_time_t(timegm(&t));
  log::Record r{log::Level::Info, "vellane_lib::app", "Setup", time};
  EXPECT_EQ(log::format_line(r), "[2024-02-29][22:30:00][vellane_lib::app][INFO] Setup");
}

// Starts a second instance beside `first` with `argv`: it hands its arguments
// over and is told to end before any window; then runs the first instance's
// loop until `arrived` (or two seconds have passed).
void start_second(Harness& first, std::vector<std::string> argv, const std::function<bool()>& arrived) {
  std::vector<std::unique_ptr<Service>> second_services;
  second_services.push_back(std::make_unique<services::SingleInstanceService>(nullptr, std::move(argv)));
  Harness second(std::move(second_services), "second");
  second.core->paths.runtime_dir = first.core->paths.runtime_dir;
  ASSERT_TRUE(setup_services(second.app()).ok());
  EXPECT_EQ(second.core->exit_before_window, 0);
  for (int i = 0; i < 100 && !arrived(); ++i) {
    first.loop->run_pending();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TEST(SingleInstance, ASecondStartHandsItsArgumentsOver) {
  std::vector<std::string> received;
  std::string received_cwd;
  std::vector<std::unique_ptr<Service>> first_services;
  first_services.push_back(std::make_unique<services::SingleInstanceService>(
      [&](AppHandle, const std::vector<std::string>& args, const std::string& cwd) {
        received = args;
        received_cwd = cwd;
      },
      std::vector<std::string>{"/usr/bin/Vellanes"}));
  Harness first(std::move(first_services), "si");
  ASSERT_TRUE(setup_services(first.app()).ok());
  EXPECT_FALSE(first.core->exit_before_window);

  start_second(first, {"/usr/bin/Vellanes", "notes.vel", "-x.vel"}, [&] { return !received.empty(); });
  EXPECT_EQ(received, (std::vector<std::string>{"/usr/bin/Vellanes", "notes.vel", "-x.vel"}));
  EXPECT_EQ(received_cwd, fs::current_path().string());

  // Once the first instance gives the identity up, a new start runs on its own.
  first.app().service<services::SingleInstanceService>()->release();
  std::vector<std::unique_ptr<Service>> third_services;
  third_services.push_back(std::make_unique<services::SingleInstanceService>(nullptr, std::vector<std::string>{"x"}));
  Harness third(std::move(third_services), "si3");
  third.core->paths.runtime_dir = first.core->paths.runtime_dir;
  ASSERT_TRUE(setup_services(third.app()).ok());
  EXPECT_FALSE(third.core->exit_before_window);
}

// Text for a value nested `depth` levels deep.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonInput, RefusesNestingBeyondTheLimitBeforeBuildingAnything) {
  EXPECT_EQ(json_nesting_depth(R"({"a":[1,{"b":"[[[[\"{{"}]})"), 3u);
  EXPECT_EQ(json_nesting_depth("[1,2]]]]]]"), 1u);
  EXPECT_TRUE(parse_json_input(nested(kMaxJsonDepth)).ok());
  auto deep = parse_json_input(nested(100'000));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error(), "JSON nested deeper than 256 levels");
  EXPECT_FALSE(parse_ordered_json_input(nested(kMaxJsonDepth + 1)).ok());
  EXPECT_EQ(parse_json_input("{").error(), "not valid JSON");
}

TEST(JsonInput, CheckedAccessorsNameTheKeyAndNeverThrow) {
  const json args = json::parse(R"({"text":"a","int":5,"big":18446744073709551615,"flag":true,"nul":null,
                                    "num":1.5,"path":"/tmp/a.vel","bad_path":"/etc/hostname\u0000.vel"})");
  EXPECT_EQ(text_arg(args, "text").value(), "a");
  EXPECT_EQ(text_arg(args, "int").error(), "invalid type for int: expected a string");
  EXPECT_EQ(text_arg(args, "none").error(), "missing required key none");
  EXPECT_EQ(optional_text_arg(args, "nul").value(), std::nullopt);
  EXPECT_EQ(optional_text_arg(args, "flag").error(), "invalid type for flag: expected a string");
  EXPECT_EQ(integer_arg(args, "int").value(), 5);
  EXPECT_EQ(integer_arg(args, "big").error(), "invalid value for big: out of range");
  EXPECT_EQ(integer_arg(args, "num").error(), "invalid type for num: expected an integer");
  EXPECT_EQ(bool_arg(args, "flag", false).value(), true);
  EXPECT_EQ(bool_arg(args, "none", true).value(), true);
  EXPECT_EQ(bool_arg(args, "text", false).error(), "invalid type for text: expected a boolean");
  EXPECT_EQ(number_arg(args, "num", 0).value(), 1.5);
  EXPECT_EQ(number_arg(args, "text", 0).error(), "invalid type for text: expected a number");
  EXPECT_EQ(path_arg(args, "path").value(), "/tmp/a.vel");
  EXPECT_EQ(path_arg(args, "bad_path").error(), "invalid value for bad_path: a path must not contain a NUL byte");
  EXPECT_EQ(optional_path_arg(args, "bad_path").error(), "invalid value for bad_path: a path must not contain a NUL byte");
  EXPECT_EQ(text_arg(json::array({1}), "text").error(), "missing required key text");
}

// Messages a hostile page script can post to the bridge. Each is answered
// with an error and the program goes on: it still answers the next call.
struct HostileCase {
  const char* name;
  std::string message;
  std::string error;  // the start of the answer
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileMessage : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileMessage, IsAnsweredWithAnErrorAndChangesNothing) {
  const auto& c = GetParam();
  std::vector<std::unique_ptr<Service>> s = all_services();
  s.push_back(std::make_unique<services::WindowService>());
  s.push_back(std::make_unique<services::ProcessService>());
  s.push_back(std::make_unique<services::OpenerService>([](const std::string&, const std::string&) -> Status {
    ADD_FAILURE() << "nothing may be opened";
    return success();
  }));
  Harness h(std::move(s), "hostile");
  ASSERT_TRUE(setup_services(h.app()).ok());
  const std::string secret = (h.dir / "secret.txt").string();
  std::ofstream(secret) << "secret";
  std::string message = c.message;
  for (auto at = message.find("$SECRET"); at != std::string::npos; at = message.find("$SECRET"))
    message.replace(at, 7, secret);

  std::vector<std::string> replies;
  auto exchange = [&](std::string_view text, std::string_view url = "vellanes://localhost/index.html") {
    receive_page_message(h.app(), text, "main", url, [&](std::string reply) { replies.push_back(std::move(reply)); });
    h.loop->run_pending();
  };
  exchange(message);
  ASSERT_EQ(replies.size(), 1u);
  const json reply = json::parse(replies[0]);
  EXPECT_EQ(reply["ok"], false) << replies[0];
  EXPECT_TRUE(reply["error"].is_string() && reply["error"].get<std::string>().starts_with(c.error)) << replies[0];
  EXPECT_TRUE(h.window->size.width == 800 && h.window->size.height == 600);
  std::ifstream in(secret);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "secret");

  exchange(R"({"cmd":"plugin:app|version","args":{},"bytes":false})");
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1], R"({"ok":true,"value":"0.8.6"})");
}

const std::string kDeep = nested(100'000);
const std::string kMalformed = R"(Malformed command call: expected {"cmd": text, "args": object}: )";

INSTANTIATE_TEST_SUITE_P(
    Bridge, HostileMessage,
    ::testing::Values(
        HostileCase{"NotJson", "{\"cmd\":", "Malformed command call"},
        HostileCase{"NotAnObject", "[1,2]", "Malformed command call"},
        HostileCase{"NameNotAText", R"({"cmd":5})", kMalformed + "invalid type for cmd: expected a string"},
        HostileCase{"BytesNotABoolean", R"({"cmd":"plugin:app|version","args":{},"bytes":"yes"})",
                    kMalformed + "invalid type for bytes: expected a boolean"},
        HostileCase{"BytesANumber", R"({"cmd":"plugin:app|version","args":{},"bytes":1})",
                    kMalformed + "invalid type for bytes"},
        HostileCase{"DeepStoreValue", R"({"cmd":"plugin:store|set","args":{"rid":1,"key":"k","value":)" + kDeep + "}}",
                    kMalformed + "JSON nested deeper than 256 levels"},
        HostileCase{"DeepEventPayload", R"({"cmd":"plugin:event|emit","args":{"event":"x","payload":)" + kDeep + "}}",
                    kMalformed + "JSON nested deeper than 256 levels"},
        HostileCase{"SizeTypeNotAText",
                    R"({"cmd":"plugin:window|set_size","args":{"value":{"type":5,"width":10,"height":10}}})",
                    "invalid type for type: expected a string"},
        HostileCase{"PositionTypeAnObject",
                    R"({"cmd":"plugin:window|set_position","args":{"value":{"type":{},"x":1,"y":1}}})",
                    "invalid type for type: expected a string"},
        HostileCase{"SizeNotANumber",
                    R"({"cmd":"plugin:window|set_size","args":{"value":{"type":"Logical","width":"wide","height":10}}})",
                    "invalid type for width: expected a number"},
        HostileCase{"FlagNotABoolean", R"({"cmd":"plugin:window|set_always_on_top","args":{"value":"yes"}})",
                    "invalid type for value: expected a boolean"},
        HostileCase{"ExitCodeOutOfRange", R"({"cmd":"plugin:process|exit","args":{"code":1e300}})",
                    "invalid value for code"},
        HostileCase{"ReadWithANul", R"({"cmd":"plugin:fs|read_text_file","args":{"path":"$SECRET\u0000.vel"}})",
                    "invalid value for path: a path must not contain a NUL byte"},
        HostileCase{"WriteWithANul",
                    R"({"cmd":"plugin:fs|write_text_file","args":{"path":"$SECRET\u0000.vel","contents":"x"}})",
                    "invalid value for path: a path must not contain a NUL byte"},
        HostileCase{"AppendNotABoolean",
                    R"({"cmd":"plugin:fs|write_text_file","args":{"path":"$SECRET","contents":"x","append":"no"}})",
                    "invalid type for append: expected a boolean"},
        HostileCase{"OpenPathWithANul", R"({"cmd":"plugin:opener|open_path","args":{"path":"$SECRET\u0000.vel"}})",
                    "invalid value for path: a path must not contain a NUL byte"},
        HostileCase{"RevealNotAText", R"({"cmd":"plugin:opener|reveal_item_in_dir","args":{"paths":[5]}})",
                    "invalid type for paths: expected a string"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostileMessage, FromAPageNotOursReachesNothing) {
  Harness h(all_services(), "hostile-origin");
  std::vector<std::string> replies;
  for (const char* url : {"https://example.org/", "vellanes://localhost.example.org/", ""})
    receive_page_message(h.app(), R"({"cmd":"plugin:app|version"})", "main", url,
                         [&](std::string reply) { replies.push_back(std::move(reply)); });
  h.loop->run_pending();
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0], R"({"ok":false,"error":"Command plugin:app|version not allowed from https://example.org/"})");
  for (const auto& r : replies) EXPECT_EQ(json::parse(r)["ok"], false) << r;
}

// A call sent as a request's body: heard only as a POST from our page, with
// no Origin or ours; then answered as the same message would be.
TEST(PageRequest, IsHeardOnlyAsAPostFromOurPageAndCarriesItsTextAsItIs) {
  Harness h(all_services(), "page-request");
  ASSERT_TRUE(setup_services(h.app()).ok());
  const std::string file = (h.dir / "list.vel").string();
  std::ofstream(file) << "[]";
  const std::string text = "[{\"text\":\"Gr\xC3\xBC\xC3\x9F" "e \\\"x\\\" \\\\\"}]\n\x01\x7f";
  const std::string body =
      "\x01" + json{{"cmd", "plugin:fs|write_text_file"}, {"args", {{"path", file}}}, {"text", "contents"}}.dump() + "\n" + text;
  auto exchange = [&](std::string_view method, std::optional<std::string_view> origin, std::string_view page) {
    std::vector<std::string> replies;
    receive_page_request(h.app(), PageRequest{method, origin, page, body}, "main",
                         [&](std::string reply) { replies.push_back(std::move(reply)); });
    h.loop->run_pending();
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? json() : json::parse(replies[0]);
  };
  auto content = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };

  struct Refused {
    std::string_view method;
    std::optional<std::string_view> origin;
    std::string_view page;
    std::string error;
  };
  const Refused refused[] = {
      {"GET", std::nullopt, "vellanes://localhost/index.html", "A call must be sent with POST, not GET"},
      {"PUT", "vellanes://localhost", "vellanes://localhost/", "A call must be sent with POST, not PUT"},
      // A frame of another origin inside our page, and one with none.
      {"POST", "https://example.org", "vellanes://localhost/index.html", "A call is not allowed from https://example.org"},
      {"POST", "null", "vellanes://localhost/index.html", "A call is not allowed from null"},
      {"POST", "vellanes://localhost.example.org", "vellanes://localhost/", "A call is not allowed from vellanes://localhost.example.org"},
      // A view that is not ours (no address), or ours gone elsewhere.
      {"POST", "vellanes://localhost", "", "A call is not allowed from another view"},
      {"POST", std::nullopt, "https://example.org/", "A call is not allowed from https://example.org/"},
  };
  for (const auto& c : refused) {
    const json reply = exchange(c.method, c.origin, c.page);
    EXPECT_EQ(reply, (json{{"ok", false}, {"error", c.error}})) << c.error;
  }
  EXPECT_EQ(content(), "[]");

  EXPECT_EQ(exchange("POST", "vellanes://localhost", "vellanes://localhost/index.html"), (json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(content(), text);
  std::ofstream(file, std::ios::trunc) << "[]";
  EXPECT_EQ(exchange("POST", std::nullopt, "vellanes://localhost/"), (json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(content(), text);

  // A body that is no call is refused as the same message would be.
  std::vector<std::string> replies;
  receive_page_request(h.app(), PageRequest{"POST", std::nullopt, "vellanes://localhost/", "\x01{\"cmd\":\"c\"}"}, "main",
                       [&](std::string reply) { replies.push_back(std::move(reply)); });
  h.loop->run_pending();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(json::parse(replies[0])["error"], std::string(kMalformed) + "the call's line has no end");
}

TEST(LogService, NumbersFromThePageOutsideTheLevelsAreWrittenAtInfo) {
  std::vector<std::unique_ptr<Service>> s;
  s.push_back(std::make_unique<services::LogService>());
  Harness h(std::move(s), "log-levels");
  log::Capture capture;
  for (const json& level : {json(1e300), json(-1e300), json(9), json("error"), json(1)})
    EXPECT_TRUE(h.call("plugin:log|log", {{"level", level}, {"message", "m"}}).ok()) << level;
  std::vector<log::Level> levels;
  for (const auto& e : capture.entries())
    if (e.target == "webview") levels.push_back(e.level);
  EXPECT_EQ(levels, (std::vector<log::Level>{log::Level::Info, log::Level::Info, log::Level::Info,
                                             log::Level::Info, log::Level::Error}));
}

TEST(HandOff, ReadsOnlyTheShapeASecondStartWrites) {
  auto good = services::read_hand_off(services::hand_off_line({{"/usr/bin/Vellanes", "a.vel"}, "/home/u"}));
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good.value().args, (std::vector<std::string>{"/usr/bin/Vellanes", "a.vel"}));
  EXPECT_EQ(good.value().cwd, "/home/u");
  EXPECT_TRUE(services::read_hand_off(R"({"args":["x"]})").ok());
  for (const std::string& line : std::vector<std::string>{R"({"args":[],"cwd":5})", R"({"args":[1]})", R"({"args":"x"})",
                                                         R"({"cwd":"/"})", "[]", "{", R"({"args":)" + nested(100'000) + "}"})
    EXPECT_FALSE(services::read_hand_off(line).ok()) << line.substr(0, 40);
}

TEST(SingleInstance, AMalformedHandOffIsRefusedAndTheNextOneStillArrives) {
  std::vector<std::vector<std::string>> received;
  std::vector<std::unique_ptr<Service>> first_services;
  first_services.push_back(std::make_unique<services::SingleInstanceService>(
      [&](AppHandle, const std::vector<std::string>& args, const std::string&) { received.push_back(args); },
      std::vector<std::string>{"/usr/bin/Vellanes"}));
  Harness first(std::move(first_services), "si-hostile");
  ASSERT_TRUE(setup_services(first.app()).ok());

  // A process of the same user writes what it likes to the socket.
  const auto socket_path = first.core->paths.runtime_dir / "com.vellanes.sock";
  for (const std::string& line :
       std::vector<std::string>{R"({"args":[],"cwd":5})", R"({"args":[{}]})", R"({"args":)" + nested(100'000) + "}"}) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string text = line + "\n";
    ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
    char answer[8] = {};
    EXPECT_LE(::recv(fd, answer, sizeof answer, 0), 0) << "refused without an answer";
    ::close(fd);
  }

  start_second(first, {"/usr/bin/Vellanes", "notes.vel"}, [&] { return !received.empty(); });
  EXPECT_EQ(received, (std::vector<std::vector<std::string>>{{"/usr/bin/Vellanes", "notes.vel"}}));
  first.app().service<services::SingleInstanceService>()->release();
}

std::unique_ptr<Service> single_instance(std::vector<std::string> argv,
                                         services::SecondInstanceCallback callback = nullptr) {
  return std::make_unique<services::SingleInstanceService>(std::move(callback), std::move(argv));
}

Harness single_instance_harness(const std::string& name, const fs::path& runtime, std::vector<std::string> argv) {
  std::vector<std::unique_ptr<Service>> s;
  s.push_back(single_instance(std::move(argv)));
  Harness h(std::move(s), name);
  h.core->paths.runtime_dir = runtime;
  return h;
}

// The runtime folder receives every start's arguments: a folder that is not
// a private folder of ours is refused, and the start runs on its own.
TEST(SingleInstance, OnlyAPrivateRuntimeFolderOfOursIsTrusted) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* reason;  // none: trusted
  };
  const bool root = ::geteuid() == 0;
  const std::vector<Case> cases = {
      {"missing: made 0700", [](const fs::path&) {}, nullptr},
      {"0750", [](const fs::path& d) { fs::create_directory(d); ::chmod(d.c_str(), 0750); }, nullptr},
      {"group writable", [](const fs::path& d) { fs::create_directory(d); ::chmod(d.c_str(), 0770); },
       "can be written by other users (mode 770)"},
      {"world writable", [](const fs::path& d) { fs::create_directory(d); ::chmod(d.c_str(), 01777); },
       "can be written by other users (mode 1777)"},
      {"a link to a folder of ours",
       [](const fs::path& d) {
         fs::create_directory(d.string() + "-target");
         ::chmod((d.string() + "-target").c_str(), 0700);
         fs::create_directory_symlink(d.string() + "-target", d);
       },
       "is a link"},
      {"a file", [](const fs::path& d) { std::ofstream(d) << "x"; }, "is not a folder"},
      {"another user's",
       [root](const fs::path& d) {
         fs::create_directory(d);
         ::chmod(d.c_str(), 0700);
         if (root) (void)!::chown(d.c_str(), 65534, 65534);
       },
       root ? "belongs to another user (uid 65534)" : nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path runtime = temp_dir("trust") / "vellanes-runtime";
    c.make(runtime);
    log::Capture capture;
    Harness first = single_instance_harness("trust1", runtime, {"/usr/bin/Vellanes"});
    ASSERT_TRUE(setup_services(first.app()).ok());
    first.loop->run_pending();
    Harness second = single_instance_harness("trust2", runtime, {"/usr/bin/Vellanes", "a.vel"});
    ASSERT_TRUE(setup_services(second.app()).ok());
    second.loop->run_pending();
    if (c.reason == nullptr) {
      EXPECT_EQ(second.core->exit_before_window, 0);
      struct stat st {};
      ASSERT_EQ(::lstat(runtime.c_str(), &st), 0);
      if (std::string(c.name).starts_with("missing")) {
        EXPECT_EQ(st.st_mode & 07777, 0700u);
      }
      continue;
    }
    // Both start on their own, nothing is put in the folder, and the log says why.
    EXPECT_FALSE(first.core->exit_before_window);
    EXPECT_FALSE(second.core->exit_before_window);
    EXPECT_FALSE(fs::exists(runtime / "com.vellanes.lock"));
    EXPECT_FALSE(fs::exists(runtime / "com.vellanes.sock"));
    const std::string expected = "⚠️ SINGLE_INSTANCE - " + runtime.string() + " " + c.reason +
                                 ": this instance runs on its own, without hand-offs";
    EXPECT_TRUE(capture.contains(expected)) << expected;
  }
}

// The lock decides before anything else: a start that finds it taken by an
// instance that does not listen yet waits for it and hands over, instead of
// running as a second instance beside it.
TEST(SingleInstance, AStartThatFindsTheLockTakenHandsOverOnceTheHolderListens) {
  const fs::path runtime = temp_dir("lock") / "runtime";
  fs::create_directory(runtime);
  ::chmod(runtime.c_str(), 0700);
  const int lock = ::open((runtime / "com.vellanes.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  // The second start is built before the holder's clock runs: on a loaded
  // machine its building alone can outlast the holder's delay.
  Harness second = single_instance_harness("lock2", runtime, {"/usr/bin/Vellanes", "b.vel"});
  const auto start = std::chrono::steady_clock::now();
  std::string received;
  std::thread holder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = (runtime / "com.vellanes.sock").string();
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 8), 0);
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, 3000) != 1) {  // nobody came to hand over
      ::close(fd);
      return;
    }
    const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    char buffer[4096];
    while (received.find('\n') == std::string::npos) {
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
    }
    (void)!::send(client, "ok\n", 3, MSG_NOSIGNAL);
    ::close(client);
    ::close(fd);
  });
  ASSERT_TRUE(setup_services(second.app()).ok());
  holder.join();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(350));
  EXPECT_EQ(second.core->exit_before_window, 0);
  EXPECT_NE(received.find("b.vel"), std::string::npos) << received;
  ::close(lock);
}

long voluntary_switches(const std::string& tid) {
  std::ifstream status("/proc/self/task/" + tid + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("voluntary_ctxt_switches:")) return std::stol(line.substr(line.find(':') + 1));
  return -1;
}

std::set<std::string> threads_named(const std::string& name) {
  std::set<std::string> out;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    std::getline(comm, line);
    if (line == name) out.insert(task.path().filename().string());
  }
  return out;
}

// The listener sleeps until a start connects, and still ends at once.
TEST(SingleInstance, TheListenerSleepsOnItsSocketAndEndsPromptly) {
  const fs::path runtime = temp_dir("idle") / "runtime";
  const auto others = threads_named("single-instance");
  Harness first = single_instance_harness("idle", runtime, {"/usr/bin/Vellanes"});
  ASSERT_TRUE(setup_services(first.app()).ok());
  std::vector<std::string> started;
  for (const auto& tid : threads_named("single-instance"))
    if (!others.contains(tid)) started.push_back(tid);
  ASSERT_EQ(started.size(), 1u);
  const std::string tid = started[0];
  // Its start (on a loaded machine, under a sanitizer) is not counted: the
  // second is measured once the thread has stopped switching for a moment.
  long before = voluntary_switches(tid);
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long now = voluntary_switches(tid);
    if (now == before) break;
    before = now;
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long after = voluntary_switches(tid);
  EXPECT_LE(after - before, 1) << "the listener woke " << (after - before) << " times in a second";

  const auto start = std::chrono::steady_clock::now();
  first.app().service<services::SingleInstanceService>()->release();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  // The thread was joined; the system takes a moment to forget it.
  for (int i = 0; i < 100 && fs::exists("/proc/self/task/" + tid); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(fs::exists("/proc/self/task/" + tid));
}

TEST(WindowService, WindowControlsReachTheWindowAndTitleBarStylesAreRefused) {
  std::vector<std::unique_ptr<Service>> s;
  s.push_back(std::make_unique<services::WindowService>());
  Harness h(std::move(s), "window");
  ASSERT_TRUE(setup_services(h.app()).ok());
  for (const char* name : {"closable", "minimizable", "maximizable"}) {
    SCOPED_TRACE(name);
    auto set = h.call(std::string("plugin:window|set_") + name, {{"value", false}});
    ASSERT_TRUE(set.ok());
    auto is = h.call(std::string("plugin:window|is_") + name);
    ASSERT_TRUE(is.ok());
    EXPECT_EQ(is.value(), false);
  }
  EXPECT_FALSE(h.window->closable || h.window->minimizable || h.window->maximizable);
  auto style = h.call("plugin:window|set_title_bar_style", {{"value", "visible"}});
  ASSERT_TRUE(style.answered());
  EXPECT_FALSE(style.ok());
  EXPECT_EQ(style.value(), "Title bar styles are not supported on this platform");
}

}  // namespace
}  // namespace vellanes::shell
