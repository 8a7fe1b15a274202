/*
 * Runs the update commands end to end against a local https server with its own certificate
 * authority, a signed package and a temporary home folder. The fixture builds an application core
 * whose hooks replace the update host, the launcher and the exit, so that a test can read what
 * would have been started or ended. Manifests are signed with a key made for each test, and a test
 * that changes the package must serve a new manifest before it checks. Events travel through a
 * main loop that the tests run by hand, so nothing reaches the fake window until they do. Several
 * tests use threads or workers and wait for a visible sign, such as a request at the server,
 * before the next step.
 */
#include "commands/updater/updater.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "commands/file_operations/atomic_write.hpp"
#include "shell/core/logging.hpp"
#include "shell/core/testing.hpp"
#include "shell/services/store.hpp"
#include "shell/updater/testing/support.hpp"

namespace vellanes::commands::updater {
namespace {

namespace ut = shell::updater::testing;
using shell::updater::LaunchRequest;

// The full text of an answer without an update: the version is empty rather than null, while date
// and body are null.
constexpr const char* kNoUpdate = R"({"version":"","date":null,"body":null,"available":false})";

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Waits for a condition another thread or process brings about.
template <class F>
bool eventually(F done) {
  // 3000 rounds of 10 ms give about 30 seconds before the answer is false. The condition is tested
  // before each sleep, so one that already holds costs no time.
  for (int i = 0; i < 3000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A copy of the captured log entries with three ways to ask: all messages of one level in order,
// one exact message, or a part of any message. The first two look just at the updater's own log
// target.
struct Lines {
  std::vector<log::Capture::Entry> all;
  std::vector<std::string> of(log::Level level) const {
    std::vector<std::string> out;
    for (const auto& e : all)
      if (e.level == level && e.target == kLogTarget) out.push_back(e.message);
    return out;
  }
  bool has(log::Level level, std::string_view text) const {
    for (const auto& e : all)
      if (e.level == level && e.target == kLogTarget && e.message == text) return true;
    return false;
  }
  // Ignores level and target, which makes it the strict choice for showing that some text was
  // logged nowhere.
  bool any(std::string_view part) const {
    for (const auto& e : all)
      if (contains(e.message, part)) return true;
    return false;
  }
};

class UpdaterCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The key has to exist before anything else: the manifests below are signed with it, and
    // make_core puts its public half into the configuration.
    key = ut::TestKey::generate();
    package = ut::bytes_of("#!/bin/sh\nexit 0\n" + std::string(25000, '#') + "\n");
    // The script's 17 bytes, 25000 fill characters and a newline make 25018 bytes, the content
    // length that other tests expect.
    server.file("package.AppImage", std::string(package.begin(), package.end()));
    server.route("/package.AppImage", {{"body_file", "package.AppImage"}});
    serve_manifest("/windows-x86_64.json", stable_manifest());
    serve_manifest("/beta.windows-x86_64.json", manifest("0.9.0-beta.1", "beta notes"));
    core = make_core();
    app = shell::AppHandle(core);
  }
  void TearDown() override {
    // Workers may still use the loop, the window and the hooks, which are members of this fixture,
    // so they must finish before those are destroyed.
    core->workers.drain();
  }

  // Builds a fresh application around the fixture's loop, window and server. The two switches
  // leave out the pending slot or the store service, for tests of what happens without them.
  std::shared_ptr<shell::AppCore> make_core(bool with_pending = true, bool with_store = true) {
    config::ApplicationContext context;
    context.config.product_name = "Vellanes";
    // This is the running version that manifests are compared with: 0.9.0 is an update, 0.8.6 and
    // 0.8.0 are not.
    context.config.version = "0.8.6";
    context.config.identifier = "com.vellanes";
    context.config.plugins = ordered_json::object();
    context.config.plugins["updater"] = {{"pubkey", key.public_key_base64()}};
    shell::Paths paths;
    paths.app_data_dir = home.path() / "data" / "com.vellanes";
    auto made = std::make_shared<shell::AppCore>(std::move(context), paths, loop);
    made->windows["main"] = window;
    // Registers the window for the download event; the events then arrive in the fake window's
    // list.
    made->listen({std::string(kDownloadEvent), "main", 7});
    if (with_store) made->services.push_back(std::make_unique<shell::services::StoreService>());
    if (with_pending) made->state.manage<PendingUpdate>();
    UpdaterHooks hooks;
    // Records the request and answers a made-up process id, so no installer runs. The lock is
    // needed because an install on another thread may add an entry while the test reads the list.
    hooks.launcher = [this](const LaunchRequest& r) -> Result<pid_t> {
      std::lock_guard lock(mutex);
      launched.push_back(r);
      return 4242;
    };
    // Counts instead of ending anything. With this hook set, the install calls it directly and
    // never posts an exit to the main loop.
    hooks.exit = [this] { ++exits; };
    hooks.updates_dir = home.path() / "cache" / "com.vellanes" / "updates";
    hooks.update_host = server.base();
    hooks.ca_file = certificates.ca_file.string();
    made->state.manage<UpdaterHooks>(std::move(hooks));
    // The services are set up after they and the state have been added. The store learns its
    // folder here; without this step opening it fails, as FailuresBeforeTheRequest shows.
    EXPECT_TRUE(shell::setup_services(shell::AppHandle(made)).ok());
    return made;
  }

  // Signs the package as it is at the moment of the call, so later changes to `package` make the
  // signature stale. Both platform entries carry the same address and signature: a check without a
  // target finds its entry on the Linux machine, and one that names windows-x86_64 finds one too.
  json manifest(std::string version, std::string notes = "Bug fixes", std::string url = "") {
    return {{"version", version},
            {"notes", notes},
            {"pub_date", "2025-02-25T14:25:55Z"},
            {"platforms",
             {{"linux-x86_64",
               {{"url", url.empty() ? server.url("/package.AppImage") : url}, {"signature", key.sign_base64(package)}}},
              {"windows-x86_64",
               {{"url", url.empty() ? server.url("/package.AppImage") : url},
                {"signature", key.sign_base64(package)}}}}}};
  }
  json stable_manifest() { return manifest("0.9.0"); }
  void serve_manifest(const std::string& path, const json& m) { server.route(path, {{"body", m.dump()}}); }

  std::shared_ptr<shell::services::Store> store() {
    return app.service<shell::services::StoreService>()->store("configuration.json").value();
  }
  // An empty optional removes the key, while json(nullptr) stores a null under it. The two lead to
  // different log lines, so the cases need both.
  void set_channel(std::optional<json> value) {
    if (value)
      store()->set("updateChannel", *value);
    else
      store()->remove("updateChannel");
  }
  // Copies the pointer under the lock; the caller keeps the update even when another thread
  // empties the slot afterwards.
  std::shared_ptr<Update> pending() {
    auto& p = app.state<PendingUpdate>();
    std::lock_guard lock(p.mutex);
    return p.update;
  }
  // Folds both outcomes into one string, so a table can list the expected JSON or the expected
  // error in the same column.
  std::string answer_text(const Result<UpdateInfo>& r) { return r.ok() ? to_ordered_json(r.value()).dump() : r.error(); }

  // Every event that reached the page, in order.
  std::vector<json> delivered() {
    // Events wait on the main loop until it runs. The window's list is not cleared, so a second
    // call returns the earlier events again.
    loop->run_pending();
    std::vector<json> out;
    for (const auto& e : window->events) {
      EXPECT_EQ(e.event, kDownloadEvent);
      out.push_back(e.payload);
    }
    return out;
  }

  ut::TestKey key;
  std::vector<std::uint8_t> package;
  // Members are made in the order of their declaration: the folder, then the certificates written
  // into it, then the server that uses them. Changing the order would hand over something not yet
  // built.
  ut::TempDir certificate_dir;
  ut::TestCertificates certificates = ut::make_certificates(certificate_dir.path());
  ut::UpdateServer server{certificates};
  ut::TempDir home;
  std::shared_ptr<shell::testing::ManualLoop> loop = std::make_shared<shell::testing::ManualLoop>();
  std::shared_ptr<shell::testing::FakeWindow> window = std::make_shared<shell::testing::FakeWindow>();
  std::shared_ptr<shell::AppCore> core;
  shell::AppHandle app;
  std::mutex mutex;
  std::vector<LaunchRequest> launched;
  // Atomic because the exit hook runs on whichever thread performs the install, while the test
  // reads the count on its own.
  std::atomic<int> exits{0};
};

TEST_F(UpdaterCommands, TheStoredChannelPicksTheManifest) {
  struct Case {
    std::optional<json> stored;
    const char* path;
    const char* channel;     // as the final-channel and endpoint lines show it
    const char* decision;    // the debug line that explains the choice
    bool warns;
  };
  // The rows pin that a string is used as stored: "Beta" and " beta" do not count as beta. A
  // warning is expected where a string was found that names no known channel; values of another
  // type fall back to stable without one. An object nested inside "value" is not searched further.
  const std::vector<Case> cases = {
      {std::nullopt, "/windows-x86_64.json", "stable",
       "🔍 UPDATER - No updateChannel found in store, using default: stable", false},
      {json{{"value", "beta"}}, "/beta.windows-x86_64.json", "beta",
       "🔍 UPDATER - Found string in 'value' field: 'beta'", false},
      {json("beta"), "/beta.windows-x86_64.json", "beta", "🔍 UPDATER - Found direct string value: 'beta'", false},
      {json{{"value", "stable"}}, "/windows-x86_64.json", "stable",
       "🔍 UPDATER - Found string in 'value' field: 'stable'", false},
      {json{{"value", "Beta"}}, "/windows-x86_64.json", "Beta", "🔍 UPDATER - Found string in 'value' field: 'Beta'",
       true},
      {json{{"value", " beta"}}, "/windows-x86_64.json", " beta",
       "🔍 UPDATER - Found string in 'value' field: ' beta'", true},
      {json{{"value", ""}}, "/windows-x86_64.json", "", "🔍 UPDATER - Found string in 'value' field: ''", true},
      {json("nightly"), "/windows-x86_64.json", "nightly", "🔍 UPDATER - Found direct string value: 'nightly'", true},
      {json{{"value", true}}, "/windows-x86_64.json", "stable",
       "🔍 UPDATER - No valid 'value' field found in object, using default: stable", false},
      {json{{"value", nullptr}}, "/windows-x86_64.json", "stable",
       "🔍 UPDATER - No valid 'value' field found in object, using default: stable", false},
      {json{{"value", 2}}, "/windows-x86_64.json", "stable",
       "🔍 UPDATER - No valid 'value' field found in object, using default: stable", false},
      {json{{"value", {{"value", "beta"}}}}, "/windows-x86_64.json", "stable",
       "🔍 UPDATER - No valid 'value' field found in object, using default: stable", false},
      {json{{"channel", "beta"}}, "/windows-x86_64.json", "stable",
       "🔍 UPDATER - No valid 'value' field found in object, using default: stable", false},
      {json(3), "/windows-x86_64.json", "stable",
       "🔍 UPDATER - Value is neither string nor object, using default: stable", false},
      {json(false), "/windows-x86_64.json", "stable",
       "🔍 UPDATER - Value is neither string nor object, using default: stable", false},
      {json(nullptr), "/windows-x86_64.json", "stable",
       "🔍 UPDATER - Value is neither string nor object, using default: stable", false},
      {json::array({"beta"}), "/windows-x86_64.json", "stable",
       "🔍 UPDATER - Value is neither string nor object, using default: stable", false},
  };
  for (const auto& c : cases) {
    const std::string name = c.stored ? c.stored->dump() : "(nothing)";
    // The cases share one store, so each must write or remove the key itself; a row left out would
    // run with the channel of the row before.
    set_channel(c.stored);
    const auto before = server.requests().size();
    log::Capture capture;
    auto result = check_for_update(app, std::nullopt);
    Lines lines{capture.entries()};
    ASSERT_TRUE(result.ok()) << name << ": " << result.error();
    // Exactly one request per check: the manifest is fetched once, and no other channel is tried
    // after an unknown name.
    ASSERT_EQ(server.requests().size(), before + 1) << name;
    EXPECT_EQ(server.requested_paths().back(), c.path) << name;
    EXPECT_TRUE(lines.has(log::Level::Debug, "🔍 UPDATER - Checking store for updateChannel...")) << name;
    EXPECT_TRUE(lines.has(log::Level::Debug, c.decision)) << name;
    EXPECT_TRUE(lines.has(log::Level::Debug, fmt::format("🔍 UPDATER - Final channel: '{}'", c.channel))) << name;
    const auto warnings = lines.of(log::Level::Warn);
    if (c.warns) {
      // Comparing the whole list, not just one entry, also rules out a second warning.
      EXPECT_EQ(warnings, std::vector<std::string>{fmt::format(
                              "⚠️ UPDATER - Unknown channel '{}', defaulting to stable/windows", c.channel)})
          << name;
    } else {
      EXPECT_TRUE(warnings.empty()) << name;
    }
    EXPECT_TRUE(lines.has(log::Level::Info,
                          fmt::format("🌐 UPDATER - Using endpoint: {}{} (channel: {}, platform: windows, macOS: false)",
                                      server.base(), c.path, c.channel)))
        << name;
  }
}

TEST_F(UpdaterCommands, TheChannelIsReadAfreshFromTheSharedStoreOnEveryCheck) {
  // Written through the store the interface uses, not yet saved to its file.
  set_channel(json{{"value", "beta"}});
  ASSERT_TRUE(check_for_update(app, std::nullopt).ok());
  set_channel(json{{"value", "stable"}});
  ASSERT_TRUE(check_for_update(app, std::nullopt).ok());
  EXPECT_EQ(server.requested_paths(), (std::vector<std::string>{"/beta.windows-x86_64.json", "/windows-x86_64.json"}));
  // Shows that the channel came from memory: the settings file does not exist even after two
  // checks.
  EXPECT_FALSE(std::filesystem::exists(home.path() / "data" / "com.vellanes" / "configuration.json"));
}

TEST_F(UpdaterCommands, CheckAnswersAndKeepsTheUpdate) {
  struct Case {
    const char* name;
    json manifest;
    std::optional<std::string> target;
    std::string answer;  // the exact JSON text, or the exact error text
    std::optional<std::string> kept;  // the version in PendingUpdate afterwards
  };
  json no_date = manifest("0.9.1", "x");
  no_date.erase("pub_date");
  json no_notes = manifest("0.9.2");
  // A null body and a date with fraction and offset in one manifest. The expected text drops the
  // hour's leading zero and the fraction's last zero and keeps the offset: 09:05:00.120+02:00
  // becomes 9:05:00.12 +02:00:00.
  no_notes["notes"] = nullptr;
  no_notes["pub_date"] = "2025-02-25T09:05:00.120+02:00";
  json quoted = manifest("1.0.0", "Line one\n\"quoted\" \\ \u00e9");
  // The rows run in this order and share one pending slot, so `kept` depends on the rows above.
  // The third row finds no update and still expects 0.9.0 from the second; the two wrong targets
  // leave 1.0.0 in place.
  const std::vector<Case> cases = {
      {"no update", manifest("0.8.6"), std::nullopt, kNoUpdate, std::nullopt},
      {"update", manifest("0.9.0", "Bug fixes"), std::nullopt,
       R"({"version":"0.9.0","date":"2025-02-25 14:25:55.0 +00:00:00","body":"Bug fixes","available":true})", "0.9.0"},
      {"no update leaves the kept one", manifest("0.8.0"), std::nullopt, kNoUpdate, "0.9.0"},
      {"without date", no_date, std::nullopt, R"({"version":"0.9.1","date":null,"body":"x","available":true})",
       "0.9.1"},
      {"without notes", no_notes, std::string("windows-x86_64"),
       R"({"version":"0.9.2","date":"2025-02-25 9:05:00.12 +02:00:00","body":null,"available":true})", "0.9.2"},
      {"escaped notes", quoted, std::nullopt,
       R"({"version":"1.0.0","date":"2025-02-25 14:25:55.0 +00:00:00","body":"Line one\n\"quoted\" \\ é","available":true})",
       "1.0.0"},
      {"wrong target", manifest("1.1.0"), std::string("darwin-universal"),
       "Error checking for updates: the manifest offers version 1.1.0 but has no entry for target darwin-universal",
       "1.0.0"},
      {"empty target", manifest("1.1.0"), std::string(""),
       "Error checking for updates: the manifest offers version 1.1.0 but has no entry for target ", "1.0.0"},
  };
  for (const auto& c : cases) {
    serve_manifest("/windows-x86_64.json", c.manifest);
    log::Capture capture;
    auto result = check_for_update(app, c.target);
    Lines lines{capture.entries()};
    EXPECT_EQ(answer_text(result), c.answer) << c.name;
    // An empty slot becomes an empty optional, so one comparison covers both "nothing kept" and
    // the kept version.
    auto kept = pending();
    EXPECT_EQ(kept ? std::optional<std::string>(kept->version) : std::nullopt, c.kept) << c.name;
    EXPECT_TRUE(lines.has(log::Level::Info, "🔍 UPDATER - Checking for updates...")) << c.name;
    if (c.target) {
      EXPECT_TRUE(lines.has(log::Level::Debug, "🎯 UPDATER - Target specified: " + *c.target)) << c.name;
    } else {
      // Leaving the target out must not log one, while an empty target is logged as such.
      EXPECT_FALSE(lines.any("Target specified")) << c.name;
    }
    if (!result.ok()) {
      // A failed check logs its error once, with the same text that the caller receives.
      EXPECT_EQ(lines.of(log::Level::Error), std::vector<std::string>{"❌ UPDATER - " + c.answer}) << c.name;
    } else if (result.value().available) {
      EXPECT_TRUE(lines.has(log::Level::Info, "✅ UPDATER - Update available: v" + result.value().version)) << c.name;
      EXPECT_TRUE(lines.has(log::Level::Debug, "💾 UPDATER - Update stored in memory")) << c.name;
    } else {
      EXPECT_TRUE(lines.has(log::Level::Info, "ℹ️ UPDATER - No update available")) << c.name;
    }
  }
}

TEST_F(UpdaterCommands, FailedChecksAnswerTheirErrorAndKeepTheEarlierUpdate) {
  // Fills the slot with 0.9.0 first; each failure below has to leave that update where it is.
  ASSERT_TRUE(check_for_update(app, std::nullopt).ok());
  struct Case {
    const char* name;
    json route;
    const char* prefix;
  };
  json bad_date = manifest("0.9.0");
  bad_date["pub_date"] = "yesterday";
  // Just the start of each error is compared, because what follows may hold the server's changing
  // address or the wording of a parser.
  const std::vector<Case> cases = {
      {"malformed", {{"body", "{\"version\":"}}, "Error checking for updates: the manifest is not valid JSON"},
      {"404", {{"status", 404}}, "Error checking for updates: the manifest request to "},
      {"500", {{"status", 500}, {"body", "oops"}}, "Error checking for updates: the manifest request to "},
      {"bad version", {{"body", manifest("nine").dump()}}, "Error checking for updates: the manifest's version"},
      {"bad date", {{"body", bad_date.dump()}},
       "Error checking for updates: the manifest's pub_date is invalid"},
  };
  for (const auto& c : cases) {
    server.route("/windows-x86_64.json", c.route);
    auto result = check_for_update(app, std::nullopt);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_TRUE(result.error().starts_with(c.prefix)) << c.name << ": " << result.error();
    ASSERT_TRUE(pending()) << c.name;
    EXPECT_EQ(pending()->version, "0.9.0") << c.name;
  }
  // The loop checked the prefix for this status; here the rest of the message has to name the
  // status code and its text.
  server.route("/windows-x86_64.json", {{"status", 404}});
  auto result = check_for_update(app, std::nullopt);
  EXPECT_TRUE(contains(result.error(), "failed with status: 404 Not Found")) << result.error();
}

TEST_F(UpdaterCommands, FailuresBeforeTheRequest) {
  {
    // The store service has not found its folder.
    auto bare = std::make_shared<shell::AppCore>(config::ApplicationContext{}, shell::Paths{}, loop);
    // The service is added but setup_services is not called, so it is found and then cannot open a
    // store.
    bare->services.push_back(std::make_unique<shell::services::StoreService>());
    log::Capture capture;
    auto result = check_for_update(shell::AppHandle(bare), std::nullopt);
    EXPECT_EQ(answer_text(result), "Unable to access store: the application-data folder is not known");
    // The single line shows that the check stopped before it looked for the channel.
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"🔍 UPDATER - Checking for updates..."});
  }
  {
    // No service at all takes the other branch, with the same opening words in the error.
    auto bare = std::make_shared<shell::AppCore>(config::ApplicationContext{}, shell::Paths{}, loop);
    EXPECT_TRUE(check_for_update(shell::AppHandle(bare), std::nullopt).error().starts_with("Unable to access store: "));
  }
  auto& hooks = app.state<UpdaterHooks>();
  // The blank makes the address unreadable, so it is refused on parsing, before an updater is
  // built.
  hooks.update_host = "https://exa mple.org";
  EXPECT_TRUE(check_for_update(app, std::nullopt).error().starts_with("Invalid update URL: "));
  // Plain http is refused for every host, loopback included.
  const std::string plain = "http://" + server.base().substr(std::string_view("https://").size());
  // The second host is the running test server under http, so it is the scheme that is refused and
  // not an unreachable address.
  for (const std::string& host : {std::string("http://releases.example.org"), plain}) {
    hooks.update_host = host;
    EXPECT_EQ(check_for_update(app, std::nullopt).error(),
              "Error setting endpoints: " + host + "/windows-x86_64.json is not an https address");
  }
  // The server's certificate is checked: trusting another authority, the
  // check fails in the handshake.
  ut::TempDir other_dir;
  hooks.update_host = server.base();
  // The certificates are made anew in another folder, so their authority did not sign the server's
  // certificate.
  hooks.ca_file = ut::make_certificates(other_dir.path()).ca_file.string();
  {
    log::Capture capture;
    auto unchecked = check_for_update(app, std::nullopt);
    ASSERT_FALSE(unchecked.ok());
    EXPECT_TRUE(unchecked.error().starts_with("Error checking for updates: ")) << unchecked.error();
  }
  // The failed handshake kept the manifest request from being sent, so even the last check left no
  // entry at the server.
  EXPECT_TRUE(server.requests().empty());
  // The right authority is restored, so that the missing key is the one thing wrong in the step
  // below.
  hooks.ca_file = certificates.ca_file.string();

  core->context.config.plugins = ordered_json::object();
  log::Capture capture;
  auto result = check_for_update(app, std::nullopt);
  EXPECT_EQ(answer_text(result), "Error building updater: the updater configuration has no public key");
  EXPECT_TRUE(Lines{capture.entries()}.has(log::Level::Error,
                                           "❌ UPDATER - Error building updater: the updater configuration has no "
                                           "public key"));
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdaterCommands, ACheckKeepsItsUpdateWithoutPendingState) {
  // Without the slot the check still answers with the update, but there is nowhere to keep it, and
  // the install then names the missing state instead of a missing update.
  auto bare = make_core(/*with_pending=*/false);
  auto result = check_for_update(shell::AppHandle(bare), std::nullopt);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(result.value().available);
  EXPECT_EQ(download_and_install_update(shell::AppHandle(bare)).error(), "Update state not initialized");
}

// A check held up on the network while the user switches channel and checks
// again is replaced: it ends at once, and only the newer check decides what
// is kept, whether it found an update or none.
TEST_F(UpdaterCommands, ANewCheckReplacesARunningOne) {
  struct Case {
    const char* name;
    json newer_manifest;
    std::optional<std::string> kept;
  };
  const std::vector<Case> cases = {
      {"the newer check finds an update", manifest("0.9.0"), "0.9.0"},
      {"the newer check finds none", manifest("0.8.6"), std::nullopt},
  };
  for (const auto& c : cases) {
    {
      std::lock_guard lock(app.state<PendingUpdate>().mutex);
      // Each case starts with an empty slot; otherwise the update of the first would still be
      // there when the second expects none.
      app.state<PendingUpdate>().update.reset();
    }
    // The reply waits for a file that this test never makes, so the beta check can end just by
    // being cancelled.
    server.route("/beta.windows-x86_64.json",
                 {{"body", manifest("0.9.0-beta.1").dump()}, {"wait_for", "never"}});
    serve_manifest("/windows-x86_64.json", c.newer_manifest);
    set_channel(json{{"value", "beta"}});
    const auto before = server.requests().size();
    std::optional<Result<UpdateInfo>> slow;
    std::thread first([&] { slow = check_for_update(app, std::nullopt); });
    // The slow request must have arrived before the second check starts. That fixes the order of
    // their numbers and proves that the first one is waiting on the network.
    ASSERT_TRUE(eventually([&] { return server.requests().size() == before + 1; })) << c.name;

    set_channel(json{{"value", "stable"}});
    const auto start = std::chrono::steady_clock::now();
    auto newer = check_for_update(app, std::nullopt);
    first.join();
    // The held reply would never come, so finishing within 10 seconds shows that the newer check
    // ended the older one.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name;
    ASSERT_TRUE(newer.ok()) << c.name << ": " << newer.error();
    ASSERT_TRUE(slow && !slow->ok()) << c.name;
    EXPECT_EQ(slow->error(), kReplacedCheck) << c.name;
    if (c.kept) {
      ASSERT_TRUE(pending()) << c.name;
      EXPECT_EQ(pending()->version, *c.kept) << c.name;
    } else {
      // The beta manifest offered an update, yet nothing is kept: the newer check found none, and
      // the replaced one stored nothing.
      EXPECT_EQ(pending(), nullptr) << c.name;
    }
  }
  // Checks that follow one another keep the newest.
  serve_manifest("/windows-x86_64.json", manifest("0.9.3"));
  ASSERT_TRUE(check_for_update(app, std::nullopt).ok());
  EXPECT_EQ(pending()->version, "0.9.3");
}

// An update host that takes connections and never answers holds at most one
// check, never every worker; when the application ends, that one gives up.
TEST_F(UpdaterCommands, ChecksAgainstAHostThatNeverAnswersHoldOneWorkerUntilTheEnd) {
  // Takes connections but does not answer, so a check is stuck there until something cancels it.
  ut::RecordingListener silent;
  core = make_core();
  app = shell::AppHandle(core);
  app.state<UpdaterHooks>().update_host = "https://127.0.0.1:" + std::to_string(silent.port());
  std::mutex answers_mutex;
  std::vector<std::string> answers;
  for (int i = 0; i < 8; ++i) {
    // The inner `app` is a copy, so the task has a handle of its own; the answers and their mutex
    // are captured by reference and must outlive every task.
    app.spawn([&, app = app] {
      auto answer = check_for_update(app, std::nullopt);
      std::lock_guard lock(answers_mutex);
      answers.push_back(answer.ok() ? "ok" : answer.error());
    });
    // Each check reaches the network before the next one starts.
    ASSERT_TRUE(eventually([&] {
      std::lock_guard lock(answers_mutex);
      // With i = 3 the fourth check is running and the three before it have answered. For i = 0
      // this holds at once.
      return answers.size() == static_cast<std::size_t>(i);
    }));
    // Gives the check just started time to reach the network; nothing visible from outside marks
    // that moment here.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(answers_mutex);
    return answers.size() == 7u;
  }));
  EXPECT_EQ(answers, std::vector<std::string>(7, std::string(kReplacedCheck)));

  // Ending the tasks makes the application count as stopping, which the last check sees through
  // its cancel test. It gives the cancellation error and not the replaced text, because no newer
  // check came.
  ASSERT_TRUE(core->finish_tasks(std::chrono::seconds(5)));
  // Read without the lock, as no task is running any more.
  ASSERT_EQ(answers.size(), 8u);
  EXPECT_TRUE(contains(answers.back(), "the request was cancelled")) << answers.back();
}

TEST(UpdaterDownloadEvents, PayloadShapes) {
  struct Case {
    UpdateDownloadEvent event;
    const char* text;
  };
  // A length of 0 and an unknown length must stay apart, 0 against null. The largest 64-bit value
  // has to come out as a whole number, with no rounding through floating point.
  const std::vector<Case> cases = {
      {{UpdateDownloadEvent::Started{5242880}}, R"({"event":"Started","data":{"content_length":5242880}})"},
      {{UpdateDownloadEvent::Started{0}}, R"({"event":"Started","data":{"content_length":0}})"},
      {{UpdateDownloadEvent::Started{UINT64_MAX}},
       R"({"event":"Started","data":{"content_length":18446744073709551615}})"},
      {{UpdateDownloadEvent::Started{std::nullopt}}, R"({"event":"Started","data":{"content_length":null}})"},
      {{UpdateDownloadEvent::Progress{8192}}, R"({"event":"Progress","data":{"chunk_length":8192}})"},
      {{UpdateDownloadEvent::Progress{0}}, R"({"event":"Progress","data":{"chunk_length":0}})"},
      {{UpdateDownloadEvent::Progress{UINT64_MAX}},
       R"({"event":"Progress","data":{"chunk_length":18446744073709551615}})"},
      {{UpdateDownloadEvent::Finished{}}, R"({"event":"Finished"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(write_update_download_event(c.event), c.text);
}

TEST(UpdaterDownloadEvents, ReporterLogsAndEmitsPerChunk) {
  std::vector<std::string> sent;
  DownloadReporter reporter([&](const UpdateDownloadEvent& e) {
    sent.push_back(write_update_download_event(e));
    return success();
  });
  log::Capture capture;
  // The sizes lie around the edges of the log filter. 999, 10000, 10999 and 1 have a remainder
  // below 1000 and are logged; 1000 and 11000 have a remainder of exactly 1000 and are not.
  for (std::size_t n : {999, 1000, 10000, 10999, 11000, 1}) reporter.chunk(n, std::nullopt);
  reporter.finished();
  Lines lines{capture.entries()};
  EXPECT_EQ(lines.of(log::Level::Debug),
            (std::vector<std::string>{"📡 UPDATER - Download started (size: None)", "📊 UPDATER - Progress: +999 bytes",
                                      "📊 UPDATER - Progress: +10000 bytes", "📊 UPDATER - Progress: +10999 bytes",
                                      "📊 UPDATER - Progress: +1 bytes"}));
  EXPECT_EQ(lines.of(log::Level::Info), std::vector<std::string>{"✅ UPDATER - Download finished"});
  // One Started, six Progress and one Finished: the filter thins out the log, not the events.
  ASSERT_EQ(sent.size(), 8u);
  EXPECT_EQ(sent[0], R"({"event":"Started","data":{"content_length":null}})");
  EXPECT_EQ(sent[1], R"({"event":"Progress","data":{"chunk_length":999}})");
  EXPECT_EQ(sent[7], R"({"event":"Finished"})");

  DownloadReporter sized([](const UpdateDownloadEvent&) { return success(); });
  log::Capture second;
  // A known length is shown as Some(5242880) in the log, an unknown one as None.
  sized.chunk(10, 5242880);
  EXPECT_EQ(second.messages().front(), "📡 UPDATER - Download started (size: Some(5242880))");
}

TEST_F(UpdaterCommands, WithoutAPendingUpdateNothingHappens) {
  log::Capture capture;
  EXPECT_EQ(download_and_install_update(app).error(), "No pending update. Please check for updates first.");
  // The install stops at the empty slot, so the opening line stays the only one, and no event or
  // request follows.
  EXPECT_EQ(capture.messages(), std::vector<std::string>{"📥 UPDATER - Starting download and installation..."});
  EXPECT_TRUE(delivered().empty());
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdaterCommands, ASignedPackageDownloadsReportsAndStartsItsInstaller) {
  // The pieces 1 + 999 + 10000 + 14018 add up to the package's 25018 bytes. A reply sent in chunks
  // carries no total length, which is why Started is expected with null.
  server.route("/package.AppImage", {{"body_file", "package.AppImage"}, {"chunks", {1, 999, 10000, 14018}}});
  ASSERT_TRUE(check_for_update(app, std::nullopt).ok());
  log::Capture capture;
  auto result = download_and_install_update(app);
  ASSERT_TRUE(result.ok()) << result.error();

  const auto events = delivered();
  // At least Started, one Progress and Finished. The exact count is left open, since the network
  // may join or split the pieces on the way.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), json::parse(R"({"event":"Started","data":{"content_length":null}})"));
  EXPECT_EQ(events.back(), json::parse(R"({"event":"Finished"})"));
  std::uint64_t sum = 0;
  // Skips the first and last event; the middle ones must be Progress, and their lengths must add
  // up to the whole package.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    const auto& e = events[i];
    EXPECT_EQ(e["event"], "Progress");
    sum += e["data"]["chunk_length"].get<std::uint64_t>();
  }
  EXPECT_EQ(sum, package.size());

  ASSERT_EQ(launched.size(), 1u);
  // The launched file is compared byte for byte with the package, and its path must lie in the
  // updates folder given by the hooks.
  EXPECT_EQ(ut::read_file(launched[0].program), std::string(package.begin(), package.end()));
  EXPECT_TRUE(launched[0].program.starts_with((home.path() / "cache" / "com.vellanes" / "updates").string()));
  EXPECT_EQ(exits.load(), 1);
  Lines lines{capture.entries()};
  EXPECT_TRUE(lines.has(log::Level::Info, "🚀 UPDATER - Installing version: 0.9.0"));
  EXPECT_TRUE(lines.has(log::Level::Info, "🎉 UPDATER - Installation completed successfully"));

  // The update is gone from the slot.
  EXPECT_EQ(download_and_install_update(app).error(), "No pending update. Please check for updates first.");
}

TEST_F(UpdaterCommands, EventsAreQueuedBeforeTheAnswer) {
  ASSERT_TRUE(check_for_update(app, std::nullopt).ok());
  std::vector<std::string> order;
  // Notes just the name of each event as it is delivered, so the test can see when that happens
  // relative to the loop.
  struct OrderWindow : shell::testing::FakeWindow {
    std::vector<std::string>* order;
    void deliver_event(const std::string& e, long long, const ordered_json& payload) override {
      order->push_back(payload["event"].get<std::string>());
    }
  };
  auto w = std::make_shared<OrderWindow>();
  w->order = &order;
  core->windows["main"] = w;
  shell::testing::RecordedCall call;
  auto invocation = call.invocation(loop, "download_and_install_update");
  auto responder = invocation.responder;
  app.spawn([app = app, responder] { responder->answer(download_and_install_update(app)); });
  // Waits for the task to end on its worker. The main loop has not run meanwhile, so whatever the
  // task sent must still be queued there.
  core->workers.drain();
  // Everything went to the main loop from the task; nothing has run there yet.
  EXPECT_TRUE(order.empty());
  EXPECT_FALSE(call.answered());
  // One run of the loop brings both the events and the answer.
  loop->run_pending();
  ASSERT_TRUE(call.answered());
  EXPECT_TRUE(call.ok());
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(order.front(), "Started");
  EXPECT_EQ(order.back(), "Finished");
}

// The install asks the main loop to end the application and its task goes on
// (it answers, it releases what it holds). The end of the run waits for the
// task before anything is torn down, however the two threads interleave: as
// it comes, and with the task still at work well after its answer, where an
// end of the run that tears down at once is caught every time.
TEST_F(UpdaterCommands, AnInstallEndsTheApplicationOnlyOnceItsTaskHasFinished) {
  // What the end of the run saw of the install's task.
  struct Recorder : shell::Service {
    std::shared_ptr<std::atomic<bool>> task_ended;
    bool ended_at_exit = false;
    std::string_view name() const override { return "recorder"; }
    // Called when the services are ended. It copies the flag at that moment, and the copy shows
    // whether the task had finished by then.
    void on_exit(shell::AppHandle) override { ended_at_exit = task_ended->load(); }
  };
  struct Case {
    const char* name;
    std::chrono::milliseconds after_answer;  // the task's own work once it has answered
    int rounds;
  };
  for (const Case& c : {Case{"as it comes", std::chrono::milliseconds(0), 30},
                        Case{"at work after its answer", std::chrono::milliseconds(150), 3}}) {
    for (int round = 0; round < c.rounds; ++round) {
      SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
      core = make_core();
      app = shell::AppHandle(core);
      // An empty function counts as not set, so the install takes its other branch and posts the
      // exit to the main loop.
      app.state<UpdaterHooks>().exit = nullptr;  // the application's own way out: app.exit(0) on the main loop
      auto task_ended = std::make_shared<std::atomic<bool>>(false);
      auto recorder = std::make_unique<Recorder>();
      recorder->task_ended = task_ended;
      // The core takes ownership on the next line, so this plain pointer is valid until the core
      // is released at the end of the round.
      Recorder* seen = recorder.get();
      core->services.push_back(std::move(recorder));
      std::atomic<bool> quit{false};
      int status = -1;
      // Catches the exit status instead of ending the test program; the loop below runs until this
      // has been called.
      core->exit_hook = [&](int s) {
        status = s;
        quit = true;
      };
      ASSERT_TRUE(check_for_update(app, std::nullopt).ok());
      shell::testing::RecordedCall call;
      auto invocation = call.invocation(loop, "download_and_install_update");
      // The responder is moved in and the handle copied, so the task owns what it uses. The use
      // count at the end of the round relies on nothing being left behind by it.
      app.spawn([app = app, responder = std::move(invocation.responder), after = c.after_answer, task_ended] {
        responder->answer(download_and_install_update(app));
        if (after.count() > 0) {
          // Still at the shared state: the pending slot, the calling window, an event.
          std::this_thread::sleep_for(after);
          {
            auto& pending = app.state<PendingUpdate>();
            std::lock_guard lock(pending.mutex);
            // The install emptied the slot when it began, and nothing has refilled it while the
            // task goes on.
            EXPECT_EQ(pending.update, nullptr);
          }
          EXPECT_NE(app.window("main"), nullptr);
          EXPECT_TRUE(app.emit(kDownloadEvent, {{"event", "Finished"}}).ok());
        }
        task_ended->store(true);
      });
      // Plays the main thread: it runs the queued work about once a millisecond until the posted
      // exit arrives, and gives up after 3000 rounds.
      for (int i = 0; i < 3000 && !quit; ++i) {
        loop->run_pending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_TRUE(quit);
      EXPECT_EQ(shell::end_run(app, status, std::chrono::seconds(5)), 0);
      EXPECT_TRUE(seen->ended_at_exit) << "the services ended while the install's task was still at work";
      EXPECT_TRUE(core->windows.empty());
      // The answer may still be in the loop's queue when the run ends, so it is delivered here
      // before it is checked.
      loop->run_pending();
      ASSERT_TRUE(call.answered());
      EXPECT_TRUE(call.ok());
      // The fixture's own handle would count as a holder, so it is released before the use count
      // is read.
      app = shell::AppHandle();
      EXPECT_EQ(core.use_count(), 1);  // no task holds the application any more
      core.reset();
    }
  }
  // The last round left no core, and TearDown calls through it, so a new one is put in place.
  core = make_core();
  app = shell::AppHandle(core);
}

TEST_F(UpdaterCommands, DownloadFailuresAnswerAnInstallationErrorAndRunNothing) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string error;  // exact, or a part when it starts with "~"
    std::vector<const char*> first_events;
    bool finished;
  };
  // One changed bit and the same length: the download completes and reports Finished, and the
  // signature check is what refuses the package.
  auto tampered = package;
  tampered[100] ^= 1;
  const std::vector<Case> cases = {
      {"404", [&] { server.route("/package.AppImage", {{"status", 404}}); },
       "Installation error: `Download request failed with status: 404 Not Found`", {}, false},
      {"tampered byte",
       [&] { server.file("package.AppImage", std::string(tampered.begin(), tampered.end())); },
       "~Installation error: the package's signature is refused: the signature does not match the package",
       {R"({"event":"Started","data":{"content_length":25018}})"}, true},
      {"another key's signature",
       [&] {
         // Changes just the Linux entry, which is the one used by a check without a target on the
         // machine that runs these tests.
         auto m = manifest("0.9.0");
         m["platforms"]["linux-x86_64"]["signature"] = ut::TestKey::generate().sign_base64(package);
         serve_manifest("/windows-x86_64.json", m);
       },
       "~Installation error: the package's signature is refused: the package was signed with key", {}, true},
      {"garbage signature",
       [&] {
         auto m = manifest("0.9.0");
         m["platforms"]["linux-x86_64"]["signature"] = "bm90IGEgc2lnbmF0dXJl";
         serve_manifest("/windows-x86_64.json", m);
       },
       "~Installation error: the package's signature is refused: the signature must have four lines", {}, true},
      {"cut mid-body", [&] { server.route("/package.AppImage", {{"body_file", "package.AppImage"}, {"cut_after", 9000}}); },
       "~Installation error: ", {R"({"event":"Started","data":{"content_length":25018}})"}, false},
      {"refused address",
       [&] { server.route("/package.AppImage", {{"status", 302}, {"location", "ftp://127.0.0.1/x"}}); },
       "~Installation error: ", {}, false},
  };
  for (const auto& c : cases) {
    // Every case starts from the good package, route and manifest, because the one before has
    // changed one of them.
    server.file("package.AppImage", std::string(package.begin(), package.end()));
    server.route("/package.AppImage", {{"body_file", "package.AppImage"}});
    serve_manifest("/windows-x86_64.json", stable_manifest());
    // The events of the previous case were already run off the loop by delivered(), so clearing
    // the list is enough to start afresh.
    window->events.clear();
    c.arrange();
    // The check succeeds in every case: these faults show when the package is fetched or verified,
    // not while the manifest is read.
    ASSERT_TRUE(check_for_update(app, std::nullopt).ok()) << c.name;
    log::Capture capture;
    auto result = download_and_install_update(app);
    ASSERT_FALSE(result.ok()) << c.name;
    if (c.error.starts_with("~")) {
      EXPECT_TRUE(result.error().starts_with(c.error.substr(1))) << c.name << ": " << result.error();
    } else {
      EXPECT_EQ(result.error(), c.error) << c.name;
    }
    EXPECT_EQ(Lines{capture.entries()}.of(log::Level::Error), std::vector<std::string>{"❌ UPDATER - " + result.error()})
        << c.name;
    const auto events = delivered();
    for (std::size_t i = 0; i < c.first_events.size(); ++i) {
      // Stops the test before a missing event is read by its index.
      ASSERT_LT(i, events.size()) << c.name;
      EXPECT_EQ(events[i], json::parse(c.first_events[i])) << c.name;
    }
    // Finished is expected where the whole body arrived and the signature was refused, and not
    // where the transfer itself failed.
    EXPECT_EQ(!events.empty() && events.back() == json::parse(R"({"event":"Finished"})"), c.finished) << c.name;
    if (c.error == "Installation error: `Download request failed with status: 404 Not Found`") {
      EXPECT_TRUE(events.empty()) << c.name;
    }
    EXPECT_TRUE(launched.empty()) << c.name;
    EXPECT_EQ(exits.load(), 0) << c.name;
    // The update was taken at the start and is not put back after a failure, so the second install
    // has to ask for a new check.
    EXPECT_EQ(pending(), nullptr) << c.name;
    EXPECT_EQ(download_and_install_update(app).error(), "No pending update. Please check for updates first.");
  }
  // Nothing is left of any of them.
  const auto updates = home.path() / "cache" / "com.vellanes" / "updates";
  // Failed installs must remove what they had written. The folder may also be absent, if none of
  // them came far enough to make it.
  EXPECT_TRUE(!std::filesystem::exists(updates) || std::filesystem::is_empty(updates));
}

TEST_F(UpdaterCommands, AnEmptyBodyOnlyFinishesThenIsVerified) {
  package.clear();
  server.route("/package.AppImage", {{"body", ""}});
  // Signed again after the package was emptied, so the signature fits zero bytes and the install
  // succeeds.
  serve_manifest("/windows-x86_64.json", stable_manifest());
  ASSERT_TRUE(check_for_update(app, std::nullopt).ok());
  ASSERT_TRUE(download_and_install_update(app).ok());
  // Started goes out with the first chunk, and an empty body has none.
  EXPECT_EQ(delivered(), std::vector<json>{json::parse(R"({"event":"Finished"})")});
  EXPECT_EQ(launched.size(), 1u);
}

TEST_F(UpdaterCommands, AFailingEventServiceNeitherStopsNorRepeats) {
  auto& hooks = app.state<UpdaterHooks>();
  int attempts = 0;
  hooks.emit = [&](const UpdateDownloadEvent&) -> Status {
    ++attempts;
    return fail("the window is gone");
  };
  // 5000 + 20018 make up the 25018 bytes, so the download is expected to report at least two
  // chunks.
  server.route("/package.AppImage", {{"body_file", "package.AppImage"}, {"chunks", {5000, 20018}}});
  ASSERT_TRUE(check_for_update(app, std::nullopt).ok());
  log::Capture capture;
  ASSERT_TRUE(download_and_install_update(app).ok());
  const auto errors = Lines{capture.entries()}.of(log::Level::Error);
  // One error each for Started and Finished plus at least two for Progress.
  ASSERT_GE(errors.size(), 4u);  // at least two chunks
  EXPECT_EQ(errors.front(), "❌ UPDATER - Error emitting Started event: the window is gone");
  for (std::size_t i = 1; i + 1 < errors.size(); ++i)
    EXPECT_EQ(errors[i], "❌ UPDATER - Error emitting Progress event: the window is gone");
  EXPECT_EQ(errors.back(), "❌ UPDATER - Error emitting Finished event: the window is gone");
  // As many attempts as errors: each event was tried once and not sent again.
  EXPECT_EQ(attempts, static_cast<int>(errors.size()));
  EXPECT_EQ(launched.size(), 1u);
  EXPECT_EQ(exits.load(), 1);
}

TEST_F(UpdaterCommands, AnInstallerThatCannotStartKeepsTheApplicationRunning) {
  app.state<UpdaterHooks>().launcher = {};  // the real launcher
  package = ut::bytes_of("this is no program");
  // File and manifest are both replaced, because the package must pass the signature check for the
  // launcher to be reached at all.
  server.file("package.AppImage", std::string(package.begin(), package.end()));
  serve_manifest("/windows-x86_64.json", stable_manifest());
  ASSERT_TRUE(check_for_update(app, std::nullopt).ok());
  auto result = download_and_install_update(app);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("Installation error: the installer ")) << result.error();
  EXPECT_TRUE(contains(result.error(), "cannot be started")) << result.error();
  // The exit comes after a successful start alone, so a launcher that fails leaves the application
  // running.
  EXPECT_EQ(exits.load(), 0);
}

// Making way for the installer must not lose a setting still inside the
// store's save delay, nor cut a document save that is running.
TEST_F(UpdaterCommands, BeforeMakingWayTheSettingsAreSavedAndRunningWritesEnd) {
  set_channel(json{{"value", "beta"}});  // in the shared store; its file comes later
  const auto settings = home.path() / "data" / "com.vellanes" / "configuration.json";
  ASSERT_FALSE(std::filesystem::exists(settings));
  ASSERT_TRUE(check_for_update(app, std::nullopt).ok());

  // A save whose temporary file is a pipe that nobody reads yet: it runs
  // until the test reads it.
  const auto document = home.path() / "list.vel";
  const std::string pipe = document.string() + ".tmp";
  // Opening a pipe for writing blocks until someone opens it for reading, so the document save
  // stays unfinished for as long as the test wants.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::thread writer([&] { (void)file_operations::atomic_write(document.string(), "[]"); });
  std::optional<Status> installed;
  std::thread install([&] { installed = download_and_install_update(app); });

  const bool started = eventually([&] {
    std::lock_guard lock(mutex);
    // A recorded launch means that the download and the signature check are over; what the install
    // does next is the part under test.
    return launched.size() == 1;
  });
  EXPECT_TRUE(started);
  EXPECT_TRUE(eventually([&] { return std::filesystem::exists(settings); }));
  // The settings file already exists, so the install has reached its wait for the running save.
  // The pause gives a too early exit time to show in the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(exits.load(), 0) << "the application ended while a document save was running";

  // Opening the reading end releases the writer. The loop reads until the writer closes its end,
  // when read returns 0.
  const int fd = ::open(pipe.c_str(), O_RDONLY);
  char buffer[64];
  while (fd >= 0 && ::read(fd, buffer, sizeof buffer) > 0) {
  }
  if (fd >= 0) ::close(fd);
  writer.join();
  install.join();
  ASSERT_TRUE(installed && installed->ok());
  // The exit came once the save had ended, well inside the default limit of 10 seconds for such
  // waits.
  EXPECT_EQ(exits.load(), 1);
  EXPECT_EQ(json::parse(ut::read_file(settings))["updateChannel"], json({{"value", "beta"}}));
}

TEST_F(UpdaterCommands, OverlappingInstallsTakeTheUpdateOnce) {
  // The reply is held until a file of this name appears in the server's folder, which keeps the
  // first install in the middle of its download.
  server.route("/package.AppImage", {{"body_file", "package.AppImage"}, {"wait_for", "release-package"}});
  ASSERT_TRUE(check_for_update(app, std::nullopt).ok());
  const auto before = server.requests().size();
  std::optional<Status> first;
  std::thread t([&] { first = download_and_install_update(app); });
  // Once the package request has arrived, the first install has certainly taken the update from
  // the slot.
  ASSERT_TRUE(eventually([&] { return server.requests().size() == before + 1; }));
  EXPECT_EQ(download_and_install_update(app).error(), "No pending update. Please check for updates first.");
  // A check during the download stores a new update for a later install.
  serve_manifest("/windows-x86_64.json", manifest("0.9.5"));
  ASSERT_TRUE(check_for_update(app, std::nullopt).ok());
  ut::write_file(server.root() / "release-package", "");
  t.join();
  ASSERT_TRUE(first && first->ok());
  // The first install works on the update it took, so the one stored during its download is still
  // in the slot, and one launch is recorded.
  ASSERT_TRUE(pending());
  EXPECT_EQ(pending()->version, "0.9.5");
  EXPECT_EQ(launched.size(), 1u);
}

#if defined(VELLANES_TEST_HOOKS)
// The test build takes the update host and its certificate authority from
// the environment, as the end-to-end tests hand them to the program.
TEST_F(UpdaterCommands, TheTestBuildReadsTheTestHostFromTheEnvironment) {
  auto& hooks = app.state<UpdaterHooks>();
  // The hooks win over the environment, so both fields must be empty for the variables to count.
  hooks.update_host.clear();
  hooks.ca_file.clear();
  // The added slash has to be trimmed; otherwise the requested path would start with two slashes
  // and the comparison below would fail.
  setenv("VELLANES_TEST_UPDATE_HOST", (server.base() + "/").c_str(), 1);
  setenv("VELLANES_TEST_UPDATE_CA_FILE", certificates.ca_file.c_str(), 1);
  set_channel(json{{"value", "beta"}});
  auto found = check_for_update(app, std::nullopt);
  // Removed before the first assertion, since a failed one leaves the test at once and would hand
  // the variables on to later tests.
  unsetenv("VELLANES_TEST_UPDATE_HOST");
  unsetenv("VELLANES_TEST_UPDATE_CA_FILE");
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(found.value().version, "0.9.0-beta.1");
  EXPECT_EQ(server.requested_paths(), std::vector<std::string>{"/beta.windows-x86_64.json"});
}
#else
// The application reads no test variable: its host is the build's.
TEST_F(UpdaterCommands, TheApplicationIgnoresTheTestVariables) {
  auto& hooks = app.state<UpdaterHooks>();
  hooks.update_host.clear();
  hooks.ca_file.clear();
  setenv("VELLANES_TEST_UPDATE_HOST", server.base().c_str(), 1);
  setenv("VELLANES_TEST_UPDATE_CA_FILE", certificates.ca_file.c_str(), 1);
  // Works out the address without a request, so the build's real host is not contacted.
  auto url = resolve_update_endpoint(app);
  unsetenv("VELLANES_TEST_UPDATE_HOST");
  unsetenv("VELLANES_TEST_UPDATE_CA_FILE");
  ASSERT_TRUE(url.ok()) << url.error();
  EXPECT_EQ(url.value(), std::string(VELLANES_UPDATE_HOST) + "/windows-x86_64.json");
  EXPECT_TRUE(server.requests().empty());
}
#endif

}  // namespace
}  // namespace vellanes::commands::updater
