/*
 * Runs the updater end to end against a loopback HTTPS server whose replies each test sets by
 * route. The fixture gives every test a new key, package, server and updates folder, and a
 * launcher that records requests in place of starting programs. Most tests set a route, build an
 * Updater for version 0.8.6 and then look at the result together with what the callbacks, the
 * server, the disk and the launcher saw. Order matters within a test: a route has to be in place
 * before the request that needs it, and found_update() itself makes one request.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>

#include "shell/updater/minisign.hpp"
#include "shell/updater/testing/support.hpp"
#include "shell/updater/updater.hpp"

namespace vellanes::shell::updater {
namespace {

using testing::bytes_of;
using testing::TestKey;
using testing::UpdateServer;

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Builds a valid manifest with a single entry, for linux-x86_64; tests spoil copies of it. The
// nested braces become JSON objects because each inner list is a pair that starts with a text.
json manifest(std::string version, std::string url, std::string signature) {
  return {{"version", version},
          {"notes", "Bug fixes"},
          {"pub_date", "2025-02-25T14:25:55Z"},
          {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}};
}

// The loopback server speaks HTTPS with a certificate of an authority made
// for the suite; the updater trusts that authority only.
class UpdaterService : public ::testing::Test {
 protected:
  // Runs once for each suite, so UpdaterHttps, which inherits it, makes certificates of its own
  // after this suite's have been deleted.
  static void SetUpTestSuite() {
    certs_dir = new testing::TempDir();
    certs = new testing::TestCertificates(testing::make_certificates(certs_dir->path()));
  }
  static void TearDownTestSuite() {
    delete certs;
    delete certs_dir;
  }
  // The server member is already running at this point, since members are constructed before
  // SetUp(). Key and package are new for each test, so a signature from one test is of no use in
  // another.
  void SetUp() override {
    key = TestKey::generate();
    package = bytes_of("#!/bin/sh\nexit 0\n" + std::string(70000, '#') + "\n");
    // The package has 70,018 bytes: 17 of script, 70,000 of padding and a final newline.
    server.file("package.AppImage", std::string(package.begin(), package.end()));
    server.route("/package.AppImage", {{"body_file", "package.AppImage"}});
  }

  // The running version is fixed at 0.8.6, which decides what counts as newer throughout these
  // tests. Without `limits` the defaults of UpdaterConfig apply. The result may be an error, which
  // the tests of a bad configuration or a `value()` call would show.
  Result<Updater> build(const std::string& endpoint, std::string target = "linux-x86_64",
                        std::optional<std::pair<TimeLimits, TimeLimits>> limits = std::nullopt) {
    UpdaterBuilder builder(key.public_key_base64(), "0.8.6");
    builder.ca_file(certs->ca_file.string());
    if (auto ok = builder.endpoints({endpoint}); !ok) return fail("endpoints: " + ok.error());
    builder.target(std::move(target));
    builder.install_options(InstallOptions{updates.path() / "app" / "updates", recording_launcher()});
    if (limits) builder.time_limits(limits->first, limits->second);
    return std::move(builder).build();
  }

  // The install folders the updates folder holds.
  std::vector<std::string> install_folders() {
    std::vector<std::string> out;
    // The folder does not exist until a package is created in it; with the error code the iterator
    // is then simply at its end, and the list is empty.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(updates.path() / "app" / "updates", ec))
      out.push_back(entry.path().filename().string());
    return out;
  }

  // Records the request and answers with an invented process id, so a test can tell whether an
  // installation got that far without running the package. It captures the fixture, and the
  // configuration of an Update holds a copy of it.
  Launcher recording_launcher() {
    return [this](const LaunchRequest& r) -> Result<pid_t> {
      launched.push_back(r);
      return 4242;
    };
  }

  // Gets an Update the way the application does, with its config filled in by check(). The windows
  // in the path has no effect: the entry is chosen by target, not by file name.
  Update found_update() {
    server.route("/windows-x86_64.json",
                 {{"body", manifest("0.9.0", server.url("/package.AppImage"), key.sign_base64(package)).dump()}});
    auto updater = build(server.url("/windows-x86_64.json"));
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(updater.ok());
    auto found = updater.value().check();
    EXPECT_TRUE(found.ok() && found.value().has_value()) << (found.ok() ? "no update" : found.error());
    return *found.value();
  }

  // `order` holds both kinds of callback in one sequence, which shows that the finish came after
  // the last chunk; separate counts could not.
  struct Recorded {
    std::vector<std::pair<std::size_t, std::optional<std::uint64_t>>> chunks;
    int finished = 0;
    std::vector<std::string> order;
  };
  // Calls download() alone, so the signature plays no part in the tests that use it.
  Result<PackageFile> fetch(const Update& update, Recorded& rec) {
    return download(
        update,
        [&](std::size_t n, std::optional<std::uint64_t> len) {
          rec.chunks.emplace_back(n, len);
          rec.order.push_back("chunk");
        },
        [&] {
          ++rec.finished;
          rec.order.push_back("finished");
        });
  }

  static testing::TempDir* certs_dir;
  static testing::TestCertificates* certs;
  TestKey key;
  std::vector<std::uint8_t> package;
  // Reads `certs` while the fixture is being constructed, so SetUpTestSuite() must have run
  // before; GoogleTest does that ahead of the suite's first test.
  UpdateServer server{*certs};
  testing::TempDir updates;
  std::vector<LaunchRequest> launched;
};

testing::TempDir* UpdaterService::certs_dir = nullptr;
testing::TestCertificates* UpdaterService::certs = nullptr;

TEST_F(UpdaterService, CheckReadsTheManifestForTheTarget) {
  struct Case {
    const char* name;
    json manifest;
    std::string target;
    // Empty: no update; "=": an update; anything else: a part of the error.
    std::string expect;
  };
  const std::string url = server.url("/package.AppImage");
  const std::string sig = key.sign_base64(package);
  // Edits a fresh copy of a good manifest, so each case differs from it in just the edited part.
  auto with = [&](std::function<void(json&)> edit) {
    json m = manifest("0.9.0", url, sig);
    edit(m);
    return m;
  };
  // Two cases with a target the manifest lacks mark the order of the checks: 0.8.6 is not newer
  // and gives an empty result, while 0.9.0 gets as far as the missing entry and fails. The
  // pre-release cases do the same for versions: 0.8.6-beta.1 ranks below the running 0.8.6, and
  // 0.8.7-beta.1 above it.
  const std::vector<Case> cases = {
      {"newer", manifest("0.9.0", url, sig), "linux-x86_64", "="},
      {"newer with v", manifest("v0.8.7", url, sig), "linux-x86_64", "="},
      {"same version", manifest("0.8.6", url, sig), "linux-x86_64", ""},
      {"older", manifest("0.8.5", url, sig), "linux-x86_64", ""},
      {"pre-release of the running version", manifest("0.8.6-beta.1", url, sig), "linux-x86_64", ""},
      {"pre-release of the next", manifest("0.8.7-beta.1", url, sig), "linux-x86_64", "="},
      {"not newer needs no entry for the target", manifest("0.8.6", url, sig), "darwin-universal", ""},
      {"newer without entry for the target", manifest("0.9.0", url, sig), "darwin-universal",
       "no entry for target darwin-universal"},
      {"empty target", manifest("0.9.0", url, sig), "", "no entry for target "},
      {"bad version", manifest("0.9", url, sig), "linux-x86_64", "version is invalid"},
      {"version a number", with([](json& m) { m["version"] = 9; }), "linux-x86_64", "no version"},
      {"no version", with([](json& m) { m.erase("version"); }), "linux-x86_64", "no version"},
      {"no notes or date", with([](json& m) {
         m.erase("notes");
         // A null is taken as absent, like the erased notes beside it.
         m["pub_date"] = nullptr;
       }),
       "linux-x86_64", "="},
      {"notes a number", with([](json& m) { m["notes"] = 1; }), "linux-x86_64", "notes are not a text"},
      {"malformed pub_date", with([](json& m) { m["pub_date"] = "25.02.2025"; }), "linux-x86_64",
       "pub_date is invalid"},
      {"pub_date a number", with([](json& m) { m["pub_date"] = 1740493555; }), "linux-x86_64", "pub_date is not"},
      {"no platforms", with([](json& m) { m.erase("platforms"); }), "linux-x86_64", "no platforms"},
      {"platforms an array", with([](json& m) { m["platforms"] = json::array(); }), "linux-x86_64", "no platforms"},
      {"entry a text", with([](json& m) { m["platforms"]["linux-x86_64"] = "x"; }), "linux-x86_64", "not an object"},
      {"entry without url", with([](json& m) { m["platforms"]["linux-x86_64"].erase("url"); }), "linux-x86_64",
       "has no url"},
      {"entry with http url elsewhere", with([](json& m) {
         // A plain http address on another host: the manifest itself arrived over https, yet its
         // package address is checked on its own.
         m["platforms"]["linux-x86_64"]["url"] = "http://releases.example.org/p.AppImage";
       }),
       "linux-x86_64", "not an https address"},
      {"entry with file url", with([](json& m) { m["platforms"]["linux-x86_64"]["url"] = "file:///bin/sh"; }),
       "linux-x86_64", "url for linux-x86_64"},
      {"entry without signature", with([](json& m) { m["platforms"]["linux-x86_64"].erase("signature"); }),
       "linux-x86_64", "has no signature"},
      {"entry with empty signature", with([](json& m) { m["platforms"]["linux-x86_64"]["signature"] = ""; }),
       "linux-x86_64", "has no signature"},
      {"not an object", json::array({1, 2}), "linux-x86_64", "not a JSON object"},
  };
  for (const auto& c : cases) {
    server.route("/m.json", {{"body", c.manifest.dump()}});
    // Built anew for each case because the target is part of the configuration. An empty target
    // replaces the default and then matches no entry.
    auto updater = build(server.url("/m.json"), c.target);
    ASSERT_TRUE(updater.ok()) << c.name << ": " << updater.error();
    auto found = updater.value().check();
    if (c.expect.empty()) {
      ASSERT_TRUE(found.ok()) << c.name << ": " << found.error();
      EXPECT_FALSE(found.value().has_value()) << c.name;
    } else if (c.expect == "=") {
      ASSERT_TRUE(found.ok()) << c.name << ": " << found.error();
      ASSERT_TRUE(found.value().has_value()) << c.name;
      // The version is passed on as the manifest writes it, so "v0.8.7" keeps its v although it
      // was compared as a number.
      EXPECT_EQ(found.value()->version, c.manifest["version"].get<std::string>()) << c.name;
      EXPECT_EQ(found.value()->download_url, url) << c.name;
      EXPECT_EQ(found.value()->signature, sig) << c.name;
    } else {
      ASSERT_FALSE(found.ok()) << c.name;
      EXPECT_TRUE(contains(found.error(), c.expect)) << c.name << ": " << found.error();
    }
  }
}

TEST_F(UpdaterService, CheckFailsOnBrokenManifestTextsAndStatuses) {
  struct Case {
    json route;
    const char* expect;
  };
  // The 100,000 opening brackets must end as a parse error and not exhaust the stack. Status 299
  // is still a success, so its empty object fails later, at the missing version; 404 carries the
  // same body and fails at the status. 599 shows the text used when a code has no known name.
  const std::vector<Case> cases = {
      {{{"body", ""}}, "not valid JSON"},
      {{{"body", "{\"version\": \"0.9.0\""}}, "not valid JSON"},
      {{{"body", "<html>Service Unavailable</html>"}}, "not valid JSON"},
      {{{"body", std::string(100000, '[')}}, "not valid JSON"},
      {{{"status", 404}, {"body", "{}"}}, "failed with status: 404 Not Found"},
      {{{"status", 500}}, "failed with status: 500 Internal Server Error"},
      {{{"status", 299}, {"body", "{}"}}, "no version"},
      {{{"status", 599}}, "failed with status: 599 <unknown status code>"},
  };
  for (const auto& c : cases) {
    server.route("/m.json", c.route);
    auto found = build(server.url("/m.json")).value().check();
    // Shortened because one route holds a body of 100,000 characters.
    ASSERT_FALSE(found.ok()) << c.route.dump().substr(0, 80);
    EXPECT_TRUE(contains(found.error(), c.expect)) << found.error().substr(0, 300);
  }
}

// A manifest is read into memory, so its size is bounded: up to 1 MiB it
// arrives whole, beyond it is refused, announced or not.
TEST_F(UpdaterService, AManifestOfUpTo1MiBArrivesWholeALargerOneIsRefused) {
  auto m = manifest("0.9.0", server.url("/package.AppImage"), key.sign_base64(package));
  // Ends the notes with a two-byte character, a line break and quotes that JSON has to escape, so
  // a text cut or altered near its end does not compare equal.
  const std::string tail = "\u00e9\n\"end\"";
  m["notes"] = tail;
  // Measured with the tail already in place, escapes included. Each added 'n' takes exactly one
  // byte in the output, so if the frame were 600 bytes, a total of 1,048,576 would need 1,047,976
  // of them.
  const std::size_t frame = m.dump().size();
  // `total` must not be below `frame`, as the difference is unsigned.
  const auto with_size = [&](std::size_t total) {
    json sized = m;
    sized["notes"] = std::string(total - frame, 'n') + tail;
    return sized;
  };
  struct Case {
    const char* name;
    std::size_t size;
    json route_extra;
    bool refused;
  };
  // The announced byte too many is caught by the length in the first callback. The chunked and
  // unannounced bodies carry no length, so the count of bytes received has to catch them. Exactly
  // 1 MiB must pass, which pins the comparison to "greater than".
  const std::vector<Case> cases = {
      {"exactly 1 MiB", kManifestLimit, json::object(), false},
      {"a byte more, announced", kManifestLimit + 1, json::object(), true},
      {"a byte more, chunked", kManifestLimit + 1, {{"chunks", {65536, 65536, 65536, 1 << 20}}}, true},
      {"8 MiB without a length", 8 << 20, {{"content_length", "none"}}, true},
  };
  for (const auto& c : cases) {
    const json sized = with_size(c.size);
    // Checks the size arithmetic first; otherwise a manifest off by one byte could make the limit
    // look wrong, or right by accident.
    ASSERT_EQ(sized.dump().size(), c.size) << c.name;
    json route = {{"body", sized.dump()}};
    route.update(c.route_extra);
    server.route("/m.json", route);
    auto found = build(server.url("/m.json")).value().check();
    if (c.refused) {
      ASSERT_FALSE(found.ok()) << c.name;
      // The whole message is compared: 1,048,576 bytes divided by 1,024 gives the 1024 KiB it
      // names.
      EXPECT_EQ(found.error(), "the manifest at " + server.url("/m.json") + " is larger than 1024 KiB and is refused")
          << c.name;
    } else {
      ASSERT_TRUE(found.ok()) << c.name << ": " << found.error();
      EXPECT_EQ(found.value()->body, sized["notes"].get<std::string>()) << c.name;
    }
  }
}

// A host that takes the connection and never answers, or answers and then
// stops, ends the request within its limits instead of holding it forever.
TEST_F(UpdaterService, EveryRequestEndsWithinItsTimeLimits) {
  using std::chrono::milliseconds;
  testing::RecordingListener silent;  // the kernel accepts; nobody answers
  const std::string silent_url = "https://127.0.0.1:" + std::to_string(silent.port()) + "/m.json";
  // The first pair member is for manifests, the second for packages. `tight` ends a whole request
  // after 1.5 seconds and sets no stall limit. `stall` allows 30 seconds in all, so that within
  // the 5 seconds checked below it can be nothing but its one-second stall limit that ends the
  // download.
  const TimeLimits tight{milliseconds(400), milliseconds(1500), {}};
  const TimeLimits stall{milliseconds(400), std::chrono::seconds(30), milliseconds(1000)};
  const auto limits = std::make_pair(tight, stall);
  // Fetched with the default limits, before any route is made slow.
  Update update = found_update();
  struct Case {
    const char* name;
    std::function<Status()> run;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a check against a silent host",
       [&]() -> Status {
         auto found = build(silent_url, "linux-x86_64", limits).value().check();
         return found.ok() ? success() : Status(fail(found.error()));
       },
       "Timeout was reached"},
      {"a check whose answer never comes",
       [&]() -> Status {
         server.route("/held.json", {{"body", "{}"}, {"wait_for", "never"}});
         auto found = build(server.url("/held.json"), "linux-x86_64", limits).value().check();
         return found.ok() ? success() : Status(fail(found.error()));
       },
       // The whole-request limit (1,500 ms), not the connection's: curl's
       // timer may end it a millisecond early ("after 1499 milliseconds").
       "Operation timed out after 1"},
      {"a download that stalls",
       [&]() -> Status {
         // One byte every five seconds: the transfer has begun and would go on for days, so the
         // limit on a silent connection has to end it.
         server.route("/package.AppImage",
                      {{"body_file", "package.AppImage"}, {"delay_ms", 5000}, {"trickle_bytes", 1}});
         // The configuration is shared and const, so the copy gets another one with the short
         // limits. Building it contacts nobody; /m.json has no route and is not asked for.
         Update slow = update;
         slow.config = std::make_shared<UpdaterConfig>(build(server.url("/m.json"), "linux-x86_64", limits).value().config());
         auto got = download(slow, {}, {});
         return got.ok() ? success() : Status(fail(got.error()));
       },
       "Operation too slow"},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    Status outcome = c.run();
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(outcome.ok()) << c.name;
    EXPECT_TRUE(contains(outcome.error(), c.reason)) << c.name << ": " << outcome.error();
    // Well above the limits set here and well below the 30 seconds of the total, so a limit that
    // did not work would show.
    EXPECT_LT(took, std::chrono::seconds(5)) << c.name;
  }
  // Only the download created an install folder, and its failure has to remove it.
  EXPECT_TRUE(install_folders().empty());
}

TEST_F(UpdaterService, ACancelledCheckOrDownloadEndsAtOnce) {
  // The reply is held back, so the check is still waiting when the cancel comes.
  server.route("/held.json", {{"body", "{}"}, {"wait_for", "never"}});
  Update update = found_update();
  server.route("/package.AppImage", {{"body_file", "package.AppImage"}, {"wait_for", "never"}});
  // Written by the cancelling thread and read by the transfer, hence atomic.
  std::atomic<bool> cancel{false};
  const Cancelled cancelled = [&] { return cancel.load(); };
  // The delay lets the request get under way, so that a running check is cancelled and not one
  // that has yet to start.
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel = true;
  });
  const auto start = std::chrono::steady_clock::now();
  auto found = build(server.url("/held.json")).value().check(cancelled);
  // Joined before the first ASSERT: an early return with the thread still joinable would end the
  // whole test program.
  canceller.join();
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error(), kCancelledText);
  // A request asked for after the cancel is not even made.
  const auto before = server.requests().size();
  auto got = download(update, {}, {}, cancelled);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), kCancelledText);
  // The flag was set before download() was called, so the server's count must not have moved.
  EXPECT_EQ(server.requests().size(), before);
  // The default limit for a manifest is 30 seconds, so an end within five comes from the cancel
  // and not from a timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(UpdaterService, BuilderRefusesAddressesThatAreNotHttps) {
  UpdaterBuilder strict(key.public_key_base64(), "0.8.6");
  // The server's own address with the scheme exchanged, which shows that loopback gets no
  // exception from the https rule.
  const std::string plain = "http://" + server.base().substr(std::string_view("https://").size());
  EXPECT_FALSE(strict.endpoints({plain + "/m.json"}).ok());
  EXPECT_FALSE(strict.endpoints({"ftp://example.org/m.json"}).ok());
  // One bad address among good ones refuses the whole list.
  EXPECT_FALSE(strict.endpoints({server.url("/m.json"), "http://example.org/m.json"}).ok());
  EXPECT_TRUE(strict.endpoints({"https://example.org/m.json"}).ok());
  // Addresses are judged by their text; setting them makes no request.
  EXPECT_TRUE(server.requests().empty());

  // The addresses are valid here and below, so the failure of build() can come from nothing but
  // the missing key or the version.
  UpdaterBuilder no_key("", "0.8.6");
  ASSERT_TRUE(no_key.endpoints({"https://example.org/m.json"}).ok());
  EXPECT_FALSE(std::move(no_key).build().ok());
  UpdaterBuilder bad_version(key.public_key_base64(), "eight");
  ASSERT_TRUE(bad_version.endpoints({"https://example.org/m.json"}).ok());
  EXPECT_FALSE(std::move(bad_version).build().ok());
}

TEST_F(UpdaterService, DownloadReportsEveryChunkThenFinishes) {
  const Update update = found_update();
  struct Case {
    const char* name;
    json route;
    std::optional<std::uint64_t> length;
  };
  // The chunk sizes add up to 22,999 before the last one, which leaves 47,019 of the 70,018 bytes
  // for it. A length is expected where the server announces one; with chunked transfer or a
  // connection closed at the end it has to be absent, not zero.
  const std::vector<Case> cases = {
      {"announced", {{"body_file", "package.AppImage"}}, package.size()},
      {"chunked", {{"body_file", "package.AppImage"}, {"chunks", {1, 999, 1000, 10000, 10999, 100000}}}, std::nullopt},
      {"no length, closed at the end", {{"body_file", "package.AppImage"}, {"content_length", "none"}}, std::nullopt},
      {"trickled", {{"body_file", "package.AppImage"}, {"delay_ms", 1}, {"trickle_bytes", 8192}}, package.size()},
  };
  for (const auto& c : cases) {
    server.route("/package.AppImage", c.route);
    Recorded rec;
    auto bytes = fetch(update, rec);
    ASSERT_TRUE(bytes.ok()) << c.name << ": " << bytes.error();
    EXPECT_EQ(testing::read_file(bytes.value().path()), std::string(package.begin(), package.end())) << c.name;
    ASSERT_FALSE(rec.chunks.empty()) << c.name;
    EXPECT_EQ(rec.order.back(), "finished") << c.name;
    EXPECT_EQ(rec.finished, 1) << c.name;
    std::uint64_t sum = 0;
    for (auto& [n, len] : rec.chunks) {
      sum += n;
      // The length is repeated with each chunk and must not change on the way.
      EXPECT_EQ(len, c.length) << c.name;
    }
    // How the bytes are split is up to the transfer, so the sum is compared and not the single
    // sizes.
    EXPECT_EQ(sum, package.size()) << c.name;
  }
  // The last request is the package download of the final case, whose Accept differs from the one
  // sent for manifests.
  const auto accept = server.requests().back()["headers"];
  EXPECT_EQ(accept["accept"], "application/octet-stream");
  EXPECT_EQ(accept["user-agent"], user_agent());
  // Without this header the server has no reason to compress, so the counted bytes are those of
  // the file.
  EXPECT_FALSE(accept.contains("accept-encoding"));
}

// curl reads "12a" as twelve and stops there; the length still counts as
// none, and the short body is left to the signature check.
// The package is never held in memory: what has arrived is in its file but
// for the last MiB at most, however large the package.
TEST_F(UpdaterService, ThePackageGoesToItsFileAsItArrives) {
  Update update = found_update();
  const std::string big(6 << 20, 'p');
  server.file("big.AppImage", big);
  // 96 chunks of 65,536 bytes make exactly the 6 MiB of the file.
  server.route("/big.AppImage", {{"body_file", "big.AppImage"}, {"chunks", std::vector<int>(96, 65536)}});
  // The signature still belongs to the small package; download() does not look at it.
  update.download_url = server.url("/big.AppImage");
  std::uint64_t received = 0, most_held = 0, on_disk_before_the_end = 0;
  auto got = download(update, [&](std::size_t n, auto) {
    std::uint64_t on_disk = 0;
    // There is one download and so one folder with one file. The callback runs before its chunk is
    // stored, so the size on disk is compared with the chunks before it.
    for (const auto& folder : install_folders())
      for (const auto& file : std::filesystem::directory_iterator(updates.path() / "app" / "updates" / folder))
        on_disk = std::filesystem::file_size(file.path());
    // Cannot wrap: the file holds no more than the chunks already counted, as the current one is
    // added further down.
    most_held = std::max(most_held, received - on_disk);
    on_disk_before_the_end = on_disk;
    received += n;
  }, {});
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_LE(most_held, 1u << 20);
  // At the last callback up to 1 MiB may wait in memory and the final chunk of at most 65,536
  // bytes has not been stored, which leaves at least 5,177,344 bytes on disk. A package written in
  // one go at the end would show 0.
  EXPECT_GE(on_disk_before_the_end, big.size() - (1u << 20) - 65536);
  EXPECT_EQ(testing::read_file(got.value().path()), big);
}

TEST_F(UpdaterService, AnUnreadableLengthIsNone) {
  const Update update = found_update();
  server.route("/package.AppImage", {{"body_file", "package.AppImage"}, {"content_length", "12a"}});
  Recorded rec;
  auto bytes = fetch(update, rec);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  ASSERT_FALSE(rec.chunks.empty());
  // The length has to be absent and not 12, or a progress display would run far past its end.
  for (auto& [n, len] : rec.chunks) EXPECT_EQ(len, std::nullopt);
  EXPECT_EQ(rec.finished, 1);
  EXPECT_FALSE(verify(update, bytes.value()).ok());
}

// An empty body is a finished download, not a failure: no chunk is reported, the file has size 0
// and the finish still comes. Refusing such a package is left to the signature check.
TEST_F(UpdaterService, DownloadOfAnEmptyBodyOnlyFinishes) {
  const Update update = found_update();
  server.route("/package.AppImage", {{"body", ""}});
  Recorded rec;
  auto bytes = fetch(update, rec);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  EXPECT_EQ(bytes.value().size(), 0u);
  EXPECT_EQ(rec.order, std::vector<std::string>{"finished"});
}

TEST_F(UpdaterService, DownloadFailuresSendNoFinish) {
  const Update update = found_update();
  struct Case {
    const char* name;
    json route;
    std::string error;
    bool chunks;
  };
  // An error status must not report its body as chunks, as the 404 with a text shows. A connection
  // cut on the way has delivered chunks before it fails. The error is left empty for the cuts
  // because the wording comes from the transfer library; that they fail is enough.
  const std::vector<Case> cases = {
      {"404", {{"status", 404}, {"body", "not here"}}, "`Download request failed with status: 404 Not Found`", false},
      {"503", {{"status", 503}}, "`Download request failed with status: 503 Service Unavailable`", false},
      {"cut mid-body", {{"body_file", "package.AppImage"}, {"cut_after", 30000}}, "", true},
      {"chunked cut", {{"body_file", "package.AppImage"}, {"chunks", {5000, 5000, 5000}}, {"cut_after", 7000}}, "",
       true},
  };
  for (const auto& c : cases) {
    server.route("/package.AppImage", c.route);
    Recorded rec;
    auto bytes = fetch(update, rec);
    ASSERT_FALSE(bytes.ok()) << c.name;
    if (!c.error.empty()) {
      EXPECT_EQ(bytes.error(), c.error) << c.name;
    }
    EXPECT_EQ(rec.finished, 0) << c.name;
    EXPECT_EQ(!rec.chunks.empty(), c.chunks) << c.name;
  }
}

TEST_F(UpdaterService, OnlyAVerifiedPackageReachesTheLauncher) {
  // Declared outside the loop because the cases change it by reference; the loop sets it anew each
  // time.
  Update update = found_update();
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* reason;  // a part of the error; none: it installs
  };
  auto tampered = package;
  // Flips one bit inside the padding, '#' to '"', so the length stays the same and the content
  // alone gives it away.
  tampered[40] ^= 0x01;
  std::string other_comment = key.sign(package);
  // Both texts have 12 characters, so the layout of the signature file is kept. The package's own
  // signature still holds, and the one over the trusted comment has to fail.
  other_comment.replace(other_comment.find("file:package"), 12, "file:other!!");
  const std::vector<Case> cases = {
      {"tampered byte", [&] { server.file("package.AppImage", std::string(tampered.begin(), tampered.end())); },
       "does not match the package"},
      {"short body without length",
       [&] {
         // 100 bytes short and without a length: the transfer ends like a complete one, so nothing
         // but the signature can tell.
         server.file("package.AppImage", std::string(package.begin(), package.end() - 100));
         server.route("/package.AppImage", {{"body_file", "package.AppImage"}, {"content_length", "none"}});
       },
       "does not match the package"},
      {"tampered trusted comment", [&] { update.signature = testing::base64(other_comment); },
       "trusted comment's signature"},
      {"another key", [&] { update.signature = TestKey::generate().sign_base64(package); }, "signed with key"},
      {"tampered byte under a legacy signature",
       [&] {
         // The legacy form takes the other route through download_and_verify(), where the file is
         // mapped as a whole instead of being hashed during the download. Both routes have to
         // refuse the same changed byte.
         update.signature = key.sign_base64(package, true);
         server.file("package.AppImage", std::string(tampered.begin(), tampered.end()));
       },
       "does not match the package"},
      {"garbage signature", [&] { update.signature = "garbage"; }, "signature is not valid Base64"},
      {"missing signature", [&] { update.signature = ""; }, "four lines"},
      {"good", [] {}, nullptr},
      {"good under a legacy signature", [&] { update.signature = key.sign_base64(package, true); }, nullptr},
  };
  for (const auto& c : cases) {
    // Resets the update, file, route and launcher record before arrange(), which then spoils one
    // of them. The other way round the reset would undo the case, and without it a changed file
    // would carry over into the good cases at the end.
    update = found_update();
    server.file("package.AppImage", std::string(package.begin(), package.end()));
    server.route("/package.AppImage", {{"body_file", "package.AppImage"}});
    launched.clear();
    c.arrange();
    Recorded rec;
    auto started = download_and_install(update, [&](auto n, auto l) { rec.chunks.emplace_back(n, l); },
                                        [&] { ++rec.finished; });
    const bool installs = c.reason == nullptr;
    EXPECT_EQ(started.ok(), installs) << c.name << ": " << (started.ok() ? "" : started.error());
    // The main point of the test: a refused package leads to no launch request at all, a good one
    // to exactly one.
    EXPECT_EQ(launched.size(), installs ? 1u : 0u) << c.name;
    if (!installs) {
      // The shared prefix shows that the error comes from the signature step and not from the
      // transfer.
      EXPECT_TRUE(started.error().starts_with("the package's signature is refused: ")) << c.name << ": " << started.error();
      EXPECT_TRUE(contains(started.error(), c.reason)) << c.name << ": " << started.error();
      EXPECT_EQ(rec.finished, 1) << c.name;  // the download itself was whole
      EXPECT_TRUE(install_folders().empty()) << c.name;  // nothing is left of a refused package
    } else {
      EXPECT_EQ(testing::read_file(started.value().package), std::string(package.begin(), package.end()));
      // The package is itself the program to start.
      EXPECT_EQ(launched[0].program, started.value().package.string());
    }
  }
}

class UpdaterHttps : public UpdaterService {
 protected:
  // Like build(), but able to leave out the test authority, and with the default target and time
  // limits.
  Result<Updater> build_tls(const std::string& endpoint, bool with_ca = true) {
    UpdaterBuilder builder(key.public_key_base64(), "0.8.6");
    if (with_ca) builder.ca_file(certs->ca_file.string());
    if (auto ok = builder.endpoints({endpoint}); !ok) return fail(ok.error());
    builder.install_options(InstallOptions{updates.path() / "app" / "updates", recording_launcher()});
    return std::move(builder).build();
  }
};

TEST_F(UpdaterHttps, ChecksAndDownloadsOverHttpsFollowingHttpsRedirects) {
  // A server apart from the fixture's, so its list of requested paths holds this test's requests
  // alone.
  UpdateServer tls(*certs);
  tls.file("package.AppImage", std::string(package.begin(), package.end()));
  // The package is redirected by a full address and the manifest by a bare path, so both forms of
  // Location are covered.
  tls.route("/package.AppImage", {{"status", 302}, {"location", tls.url("/real/package.AppImage")}});
  tls.route("/real/package.AppImage", {{"body_file", "package.AppImage"}});
  tls.route("/windows-x86_64.json", {{"status", 301}, {"location", "/moved.json"}});
  tls.route("/moved.json",
            {{"body", manifest("0.9.0", tls.url("/package.AppImage"), key.sign_base64(package)).dump()}});

  auto found = build_tls(tls.url("/windows-x86_64.json")).value().check();
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_TRUE(found.value().has_value());
  Recorded rec;
  auto started = download_and_install(*found.value(), [&](auto n, auto l) { rec.chunks.emplace_back(n, l); },
                                      [&] { ++rec.finished; });
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_EQ(launched.size(), 1u);
  // The length is the final response's, not the redirect's.
  for (auto& [n, len] : rec.chunks) EXPECT_EQ(len, package.size());
  // Each redirect is followed once and in order. The list is compared before the check below,
  // which would otherwise be able to add to it.
  EXPECT_EQ(tls.requested_paths(),
            (std::vector<std::string>{"/windows-x86_64.json", "/moved.json", "/package.AppImage",
                                      "/real/package.AppImage"}));

  // A certificate of an authority the system does not trust is refused.
  auto untrusted = build_tls(tls.url("/windows-x86_64.json"), false).value().check();
  // Same server and same manifest as the successful check; the missing authority is the one
  // difference.
  EXPECT_FALSE(untrusted.ok());
}

TEST_F(UpdaterHttps, RedirectsToPlainHttpAreRefusedBeforeContact) {
  UpdateServer tls(*certs);
  // Stands at the plain http address and notes any connection, so the test sees more than a failed
  // result: even a connection that is dropped later would count.
  testing::RecordingListener plain;
  const std::string http_target = "http://127.0.0.1:" + std::to_string(plain.port());
  tls.route("/windows-x86_64.json", {{"status", 302}, {"location", http_target + "/windows-x86_64.json"}});
  auto found = build_tls(tls.url("/windows-x86_64.json")).value().check();
  EXPECT_FALSE(found.ok());

  // The manifest now arrives properly and the package is redirected instead, which tries the same
  // rule on the download.
  tls.route("/windows-x86_64.json",
            {{"body", manifest("0.9.0", tls.url("/package.AppImage"), key.sign_base64(package)).dump()}});
  tls.route("/package.AppImage", {{"status", 307}, {"location", http_target + "/package.AppImage"}});
  auto update = build_tls(tls.url("/windows-x86_64.json")).value().check();
  ASSERT_TRUE(update.ok() && update.value().has_value());
  Recorded rec;
  auto started = download_and_install(*update.value(), [&](auto n, auto l) { rec.chunks.emplace_back(n, l); },
                                      [&] { ++rec.finished; });
  ASSERT_FALSE(started.ok());
  // The redirect's own reply must not pass for package data, and no finish may follow it.
  EXPECT_TRUE(rec.chunks.empty());
  EXPECT_EQ(rec.finished, 0);
  EXPECT_TRUE(launched.empty());
  // Covers both halves, as the same listener was the target of the manifest's and the package's
  // redirect.
  EXPECT_FALSE(plain.contacted());
}

TEST_F(UpdaterHttps, RedirectLoopsStopAfterTen) {
  UpdateServer tls(*certs);
  tls.route("/loop.json", {{"status", 302}, {"location", "/loop.json"}});
  auto found = build_tls(tls.url("/loop.json")).value().check();
  ASSERT_FALSE(found.ok());
  // The first request and ten followed redirects make eleven; the eleventh redirect is not
  // followed.
  EXPECT_EQ(tls.requests().size(), 11u);
}

}  // namespace
}  // namespace vellanes::shell::updater
