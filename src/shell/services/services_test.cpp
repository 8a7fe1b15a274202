#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "shell/core/logging.hpp"
#include "shell/core/testing.hpp"
#include "shell/services/fs_service.hpp"
#include "shell/services/general_services.hpp"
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

TEST(Store, AnInvalidFileGivesAnEmptyStore) {
  auto dir = temp_dir("invalid");
  std::ofstream(dir / "configuration.json") << "{not json";
  services::Store store(dir / "configuration.json");
  EXPECT_EQ(store.length(), 0u);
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
    auto file = services::open_log_file(f);
    ASSERT_TRUE(file.ok());
    std::fputs("line\n", file.value());
    std::fclose(file.value());
  }
  EXPECT_EQ(fs::file_size(big), 5u);
  EXPECT_EQ(fs::file_size(small), services::kLogFileLimit + 5);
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

  std::vector<std::unique_ptr<Service>> second_services;
  second_services.push_back(std::make_unique<services::SingleInstanceService>(
      nullptr, std::vector<std::string>{"/usr/bin/Vellanes", "notes.vel", "-x.vel"}));
  Harness second(std::move(second_services), "si2");
  second.core->paths.runtime_dir = first.core->paths.runtime_dir;
  ASSERT_TRUE(setup_services(second.app()).ok());
  EXPECT_EQ(second.core->exit_before_window, 0);

  for (int i = 0; i < 100 && received.empty(); ++i) {
    first.loop->run_pending();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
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
