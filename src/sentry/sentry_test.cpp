/*
 * Checks error reporting from end to end against a small HTTP server on the loopback address, run
 * by the test process itself. Most cases prepare a settings file and a crash report in a temporary
 * folder, start reporting, flush, and then compare the requests received and the messages logged.
 * The crash cases fork a child that installs the real handlers and dies, after which the parent
 * examines the wait status and the file left behind. The remaining cases call the address and
 * report parsers directly.
 */
#include "sentry/sentry.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/invoke_handler.hpp"
#include "shell/core/logging.hpp"
#include "shell/core/worker_pool.hpp"
#include "shell/core/testing.hpp"
#include "shell/services/store.hpp"

namespace vellanes::sentry {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// 32 hex digits, the one length Dsn::parse accepts.
constexpr char kKey[] = "0123456789abcdef0123456789abcdef";

// A loopback HTTP server standing in for the ingest host; keeps every request.
class CaptureServer {
 public:
  struct Request {
    std::string method, path, body;
    std::map<std::string, std::string> headers;  // names in lower case
  };

  CaptureServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, read back below with getsockname, so test
    // processes running side by side do not collide.
    addr.sin_port = 0;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0)
      throw std::runtime_error("capture server: cannot listen");
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, when the socket and the port are ready for the thread.
    thread_ = std::thread([this] { serve(); });
  }
  ~CaptureServer() {
    // The order matters: the thread sees the flag within one poll timeout, and the socket is
    // closed once nothing uses it any more.
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }

  // The key reappears in the authentication header and 42 in the request path, where the envelope
  // test looks for them.
  std::string dsn() const { return fmt::format("http://{}@127.0.0.1:{}/42", kKey, port_); }

  std::vector<Request> requests() const {
    // Returns a copy made under the lock, since the server thread may append at any moment.
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 50 ms limit brings the loop back to stop_ even when nobody connects; a plain accept
      // could block the destructor for good.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      // One connection at a time, on the thread that also accepts; further ones wait in the listen
      // backlog.
      handle(client);
      ::close(client);
    }
  }

  void handle(int client) {
    // A client that stalls is given up after five seconds without data, so it cannot keep the
    // destructor's join waiting for ever.
    timeval limit{5, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string data;
    char buffer[4096];
    const auto receive = [&] {
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      // End of stream, timeout and error all count as the end; the callers then drop the
      // unfinished request.
      if (n <= 0) return false;
      data.append(buffer, static_cast<std::size_t>(n));
      return true;
    };
    std::size_t header_end;
    // One recv may bring part of the headers or already some of the body, so the search runs over
    // everything collected so far.
    while ((header_end = data.find("\r\n\r\n")) == std::string::npos)
      if (!receive()) return;
    Request request;
    std::istringstream head(data.substr(0, header_end));
    std::string line;
    std::getline(head, line);
    std::istringstream first(line);
    first >> request.method >> request.path;
    while (std::getline(head, line)) {
      // getline cuts at the line feed and leaves the carriage return of the HTTP line ending.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      // Header names are case-insensitive; lower case gives the tests one spelling to look up.
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      request.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
    }
    const std::size_t length =
        request.headers.contains("content-length") ? std::stoul(request.headers["content-length"]) : 0;
    // The 4 is the blank line between headers and body. With header_end at 200 and a length of 50,
    // reading goes on until 254 bytes are there.
    while (data.size() < header_end + 4 + length)
      if (!receive()) return;
    request.body = data.substr(header_end + 4, length);
    {
      std::lock_guard lock(mutex_);
      // Stored before the answer goes out. The client finishes its send after the answer, so once
      // flush returns true the count already includes this request.
      requests_.push_back(std::move(request));
    }
    const std::string answer = R"({"id":"0"})";
    // The length and the close header tell curl where the answer ends, so it does not wait for its
    // timeout.
    const std::string response = fmt::format(
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
        answer.size(), answer);
    ::send(client, response.data(), response.size(), MSG_NOSIGNAL);
  }

  int fd_ = -1;
  int port_ = 0;
  // Written by the destructor's thread and read by the server thread, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread thread_;
  // Mutable, so that the const readers can lock it.
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
};

// The three parts of an envelope with one event.
struct Envelope {
  json header, item;
  // The event's text as it was sent, kept beside the parsed form because the length in the item
  // header refers to these bytes.
  std::string payload;
  json event;
};
Envelope split_envelope(const std::string& body) {
  Envelope e;
  // Line feeds inside JSON strings are escaped, so the first two real ones are the ends of the
  // header and of the item header.
  const auto first = body.find('\n');
  const auto second = body.find('\n', first + 1);
  e.header = json::parse(body.substr(0, first));
  e.item = json::parse(body.substr(first + 1, second - first - 1));
  e.payload = body.substr(second + 1);
  // The final line feed closes the envelope and does not belong to the payload; leaving it in
  // would make the length check fail by one.
  if (!e.payload.empty() && e.payload.back() == '\n') e.payload.pop_back();
  e.event = json::parse(e.payload);
  return e;
}

// Records of the error-reporting target, as "LEVEL message".
std::vector<std::string> reporting_lines(const log::Capture& capture) {
  std::vector<std::string> out;
  for (const auto& entry : capture.entries())
    if (entry.target == "vellane_lib::sentry") out.push_back(fmt::format("{} {}", log::level_name(entry.level), entry.message));
  return out;
}

// Compared as whole lines, so a change to a message or its level in the implementation has to be
// made here too.
const std::string kInitializing = "INFO 📊 SENTRY - Initializing error reporting system";
const std::string kInitialized = "INFO ✅ SENTRY - System initialized with preference checking";
const std::string kChecking = "DEBUG 🔍 SENTRY - Checking user preferences for event sending";
const std::string kConsented = "DEBUG ✅ SENTRY - User has consented: sending event";
const std::string kNotConsented = "DEBUG 🔒 SENTRY - User has not consented: ignoring event";

class ErrorReporting : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char pattern[] = "/tmp/vellanes-sentry-XXXXXX";
    home_ = ::mkdtemp(pattern);
    // Named but not created: the helpers that write into it create it first, so a test can also
    // begin without the folder.
    data_ = home_ / "data";
  }
  void TearDown() override {
    // Sending ends before the folder is removed and before the server, a member of the fixture, is
    // destroyed. The client is process-wide and would otherwise reach into the next test.
    flush(5s);
    shutdown_error_reporting();
    std::error_code ec;
    fs::remove_all(home_, ec);
  }

  // An application core with the store service, set up unless told otherwise.
  shell::AppHandle make_app(bool set_up = true, shell::InvokeHandler handler = {}) {
    shell::Builder builder;
    builder.plugin(std::make_unique<shell::services::StoreService>());
    if (handler) builder.invoke_handler(std::move(handler));
    shell::Paths paths;
    // All paths lie under the temporary home, so a test does not touch the settings of the user
    // who runs it.
    paths.app_data_dir = paths.app_local_data_dir = data_;
    paths.app_config_dir = home_ / "config";
    paths.log_dir = data_ / "logs";
    paths.runtime_dir = home_ / "runtime";
    // Replaced at each call: loop_ belongs to the application made last.
    loop_ = std::make_shared<shell::testing::ManualLoop>();
    auto core = builder.assemble(config::ApplicationContext{}, paths, loop_);
    // Worker threads may still be waking up when a core goes away; cores
    // live as long as the test process.
    static auto* kept = new std::vector<std::shared_ptr<shell::AppCore>>();
    kept->push_back(core);
    shell::AppHandle app(core);
    // Without this step the store service is registered but cannot open its store, which is what
    // the unreachable store test relies on.
    if (set_up) {
      EXPECT_TRUE(shell::setup_services(app).ok());
    }
    return app;
  }

  void write_settings(const std::string& text) {
    // The text is written as it is, so a case can supply broken JSON.
    fs::create_directories(data_);
    std::ofstream(data_ / "configuration.json", std::ios::binary) << text;
  }

  // Has to match the name the implementation gives its report file.
  fs::path report_file() const { return data_ / "pending-error-report.json"; }

  // A report as a crash of an earlier run leaves it: the one kind of event
  // the native side sends.
  void leave_report(const std::string& what = "disk on fire") {
    fs::create_directories(data_);
    // Fields left out here, such as frames and images, are optional to event_from_report. The
    // fixed time lets a test expect one exact timestamp.
    std::ofstream(report_file(), std::ios::binary | std::ios::trunc)
        << json{{"kind", "exception"}, {"type", "std::runtime_error"}, {"value", what}, {"time", 1700000000}}.dump();
  }
  // Starts error reporting, which takes the report left behind, and waits
  // until what it accepted has been sent.
  void start_and_flush(shell::AppHandle app) {
    // The report is taken and offered to the client before init returns, so the flush that follows
    // cannot run ahead of the event.
    init_error_reporting(std::move(app), server_.dsn());
    ASSERT_TRUE(flush(10s));
  }
  static std::string exception_value(const CaptureServer::Request& r) {
    return split_envelope(r.body).event["exception"]["values"][0]["value"];
  }

  // Starts a child that reports to the capture server and then crashes with
  // `crash`; returns the child's wait status.
  int crash_in_child(void (*crash)()) {
    // The {} written below has no kind, so the child's own start makes no event of it.
    fs::create_directories(data_);
    // A report file an earlier version left readable by others.
    std::ofstream(report_file()) << "{}";
    fs::permissions(report_file(), fs::perms(0644));
    // The server thread stays in the parent. The child has the test's memory but this one thread,
    // and it starts a client of its own.
    const pid_t pid = ::fork();
    if (pid == 0) {
      // The crash is intended, so no core file should be left behind.
      rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      auto app = make_app();
      init_error_reporting(app, server_.dsn());
      // Not expected to return. If it does, _exit ends the child without running the parent's test
      // code a second time, and the caller sees a normal exit instead of a signal.
      crash();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }

  json read_report() const {
    std::ifstream in(report_file(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Parsing does not throw: a missing or broken file gives a discarded value, which fails the
    // is_object check in the test.
    return json::parse(text.str(), nullptr, false);
  }

  // Constructed anew for each test, so the request count starts at zero.
  CaptureServer server_;
  fs::path home_, data_;
  std::shared_ptr<shell::testing::ManualLoop> loop_;
};

// --- The consent table ------------------------------------------------------

struct ConsentCase {
  const char* name;
  std::optional<std::string> settings;  // nothing: no settings file
  bool sends;
};
// Without this the framework would print the raw bytes of the struct in a failure message.
void PrintTo(const ConsentCase& c, std::ostream* os) { *os << c.name; }
// A marker, not file content: the test compares against it and creates a folder instead of writing
// it.
constexpr const char* kUnreadable = "<a folder in place of the file>";

class ConsentTable : public ErrorReporting, public ::testing::WithParamInterface<ConsentCase> {};

// One body for the whole table: the settings decide both whether a request arrives and which line
// ends the log.
TEST_P(ConsentTable, SendsOnlyWhenTheStoredValueIsTrueOrValueTrue) {
  const ConsentCase& c = GetParam();
  if (c.settings && *c.settings == kUnreadable)
    fs::create_directories(data_ / "configuration.json");
  else if (c.settings)
    write_settings(*c.settings);

  // There must be something to send; otherwise a count of zero would prove nothing about consent.
  leave_report();
  // Captures from before the start, as the comparison covers the initialising messages too.
  log::Capture logs;
  start_and_flush(make_app());

  EXPECT_EQ(server_.count(), c.sends ? 1u : 0u);
  // The exact list also shows that consent is checked once, after the start has finished.
  EXPECT_EQ(reporting_lines(logs),
            (std::vector<std::string>{kInitializing, kInitialized, kChecking, c.sends ? kConsented : kNotConsented}));
}

// The text cases hold "true" in quotes, which is no boolean. InvalidJson lacks its last brace and
// still ends as plain missing consent, without a warning, and so does the folder in place of the
// file.
INSTANTIATE_TEST_SUITE_P(
    StoredValues, ConsentTable,
    ::testing::Values(ConsentCase{"ObjectTrue", R"({"userAcceptedErrorReporting":{"value":true}})", true},
                      ConsentCase{"BareTrue", R"({"userAcceptedErrorReporting":true})", true},
                      ConsentCase{"ObjectFalse", R"({"userAcceptedErrorReporting":{"value":false}})", false},
                      ConsentCase{"BareFalse", R"({"userAcceptedErrorReporting":false})", false},
                      ConsentCase{"TextTrue", R"({"userAcceptedErrorReporting":"true"})", false},
                      ConsentCase{"ObjectTextTrue", R"({"userAcceptedErrorReporting":{"value":"true"}})", false},
                      ConsentCase{"Null", R"({"userAcceptedErrorReporting":null})", false},
                      ConsentCase{"MissingKey", R"({"theme":{"value":"dark"}})", false},
                      ConsentCase{"NoSettingsFile", std::nullopt, false},
                      ConsentCase{"InvalidJson", R"({"userAcceptedErrorReporting":{"value":true})", false},
                      ConsentCase{"UnreadableFile", kUnreadable, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ErrorReporting, AStoreThatCannotBeReachedDropsTheEventWithAWarning) {
  // Consent is given in the file, so the drop can come from nothing but the store failing to open.
  write_settings(R"({"userAcceptedErrorReporting":{"value":true}})");
  leave_report();
  log::Capture logs;
  start_and_flush(make_app(/*set_up=*/false));  // the store service does not know its folder

  EXPECT_EQ(server_.count(), 0u);
  const auto lines = reporting_lines(logs);
  // Two messages of the start, the check, the warning and the drop; the size is asserted first
  // because the entries are then read by index.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], kChecking);
  const std::string warning = "WARN ⚠️ SENTRY - Error checking preferences: Impossible d'accéder au store: ";
  // The reason after the prefix belongs to the store service, so the test asks that there is one,
  // not what it says.
  EXPECT_TRUE(lines[3].starts_with(warning) && lines[3].size() > warning.size()) << lines[3];
  EXPECT_EQ(lines[4], "DEBUG 🔒 SENTRY - For safety, ignoring event");
}

TEST_F(ErrorReporting, ConsentIsReadAnewForEveryEvent) {
  write_settings(R"({"userAcceptedErrorReporting":{"value":false}})");
  auto app = make_app();
  // Three starts share one application. Each needs a new report, because the previous start has
  // removed its file.
  leave_report("before consent");
  start_and_flush(app);
  EXPECT_EQ(server_.count(), 0u);

  // The settings page switches it on, through the store the interface keeps.
  auto store = app.service<shell::services::StoreService>()->store("configuration.json");
  ASSERT_TRUE(store.ok());
  // Changes the value in the store object instead of the file, so the next start must see it
  // through the same service.
  store.value()->set("userAcceptedErrorReporting", {{"value", true}});
  leave_report("after consent");
  start_and_flush(app);
  ASSERT_EQ(server_.count(), 1u);
  EXPECT_EQ(exception_value(server_.requests()[0]), "after consent");

  store.value()->set("userAcceptedErrorReporting", {{"value", false}});
  leave_report("consent withdrawn");
  start_and_flush(app);
  // Still one: the request from the second start. The report after the withdrawal added none.
  EXPECT_EQ(server_.count(), 1u);
}

// --- The envelope -----------------------------------------------------------

TEST_F(ErrorReporting, AnAcceptedEventTravelsAsAnEnvelopeToTheProjectsEndpoint) {
  write_settings(R"({"userAcceptedErrorReporting":{"value":true}})");
  // Accented letters take two bytes each in UTF-8, so a length counted in characters would fail
  // the check against the payload size below.
  leave_report("d\xC3\xA9j\xC3\xA0 vu");
  start_and_flush(make_app());

  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/api/42/envelope/");
  EXPECT_EQ(r.headers.at("content-type"), "application/x-sentry-envelope");
  const std::string auth = r.headers.at("x-sentry-auth");
  EXPECT_TRUE(auth.starts_with("Sentry ")) << auth;
  EXPECT_NE(auth.find("sentry_version=7"), std::string::npos) << auth;
  EXPECT_NE(auth.find(std::string("sentry_key=") + kKey), std::string::npos) << auth;

  const Envelope e = split_envelope(r.body);
  const std::string id = e.event["event_id"];
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The envelope header and the event must carry the same identifier.
  EXPECT_EQ(e.header["event_id"], id);
  EXPECT_EQ(e.item["type"], "event");
  EXPECT_EQ(e.item["length"], e.payload.size());
  EXPECT_EQ(e.event["level"], "fatal");
  EXPECT_EQ(e.event["environment"], "production");
  EXPECT_EQ(e.event["platform"], "native");
  EXPECT_FALSE(e.event.contains("release"));
  // The time 1700000000 in the left report, not the time of sending.
  EXPECT_EQ(e.event["timestamp"], "2023-11-14T22:13:20Z");
  EXPECT_EQ(e.event["exception"]["values"][0]["value"], "d\xC3\xA9j\xC3\xA0 vu");
}

TEST(Dsn, TakesOnlyHttpsAddressesOrPlainHttpOnLoopback) {
  struct Case {
    std::string text;
    // Nothing here means that the address must be refused.
    std::optional<std::string> envelope_url;
  };
  // A std::string, so that the table can join it with the text around it and cut it to 31 digits.
  const std::string key = kKey;
  const std::vector<Case> cases{
      {"https://" + key + "@o1.ingest.example.com/42", "https://o1.ingest.example.com/api/42/envelope/"},
      {"https://" + key + "@ingest.example.com:8443/prefix/7", "https://ingest.example.com:8443/prefix/api/7/envelope/"},
      {"http://" + key + "@127.0.0.1:9000/42", "http://127.0.0.1:9000/api/42/envelope/"},
      {"http://" + key + "@localhost:9000/42", "http://localhost:9000/api/42/envelope/"},
      {"http://" + key + "@[::1]:9000/42", "http://[::1]:9000/api/42/envelope/"},
      {"http://" + key + "@ingest.example.com/42", std::nullopt},   // the report would travel in the clear
      {"http://" + key + "@127.0.0.1.example.com/42", std::nullopt},
      {"ftp://" + key + "@ingest.example.com/42", std::nullopt},
      {"https://" + key.substr(1) + "@ingest.example.com/42", std::nullopt},  // 31 digits
      {"https://" + key + ":secret@ingest.example.com/42", std::nullopt},
      {"https://" + key + "@ingest.example.com/", std::nullopt},
      {"https://" + key + "@ingest.example.com/project", std::nullopt},
      {"https://" + key + "@ingest.example.com", std::nullopt},
      {"https://" + key + "@ingest.example.com/42?x=1", std::nullopt},
      {"https://ingest.example.com/42", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto dsn = Dsn::parse(c.text);
    // Asserted before the values are compared, so an address wrongly accepted or refused is named
    // in the message.
    ASSERT_EQ(dsn.has_value(), c.envelope_url.has_value()) << c.text;
    if (dsn) {
      EXPECT_EQ(dsn->envelope_url(), *c.envelope_url) << c.text;
      EXPECT_EQ(dsn->public_key, key);
    }
  }
}

TEST_F(ErrorReporting, WithoutAnAddressNothingIsEverSent) {
  write_settings(R"({"userAcceptedErrorReporting":{"value":true}})");
  // Consent and a usable report are both there, so what stops the event is the missing client.
  std::ofstream(report_file()) << R"({"kind":"signal","signal":11,"name":"SIGSEGV"})";
  log::Capture logs;
  auto app = make_app();
  init_error_reporting(app, "");
  ASSERT_TRUE(flush(1s));
  EXPECT_EQ(server_.count(), 0u);
  // No consent check appears: without a client the report is not even read, and the file is
  // removed all the same.
  EXPECT_EQ(reporting_lines(logs), (std::vector<std::string>{kInitializing, kInitialized}));
  EXPECT_FALSE(fs::exists(report_file()));
}

// --- Failed command tasks -----------------------------------------------------

TEST_F(ErrorReporting, ACommandTaskThatThrowsIsAnsweredAndLoggedButNeverReported) {
  // Even with consent: a failed command is no fatal error of the program.
  write_settings(R"({"userAcceptedErrorReporting":{"value":true}})");
  // A handler that throws in place of the real command, run through the same dispatch code.
  app::CommandTable table{{"atomic_write", app::CommandMode::Async, [](const app::CommandCall&) -> app::Answer {
                              throw std::runtime_error("disk on fire");
                            }}};
  auto app = make_app(true, app::make_invoke_handler(std::move(table)));
  init_error_reporting(app, server_.dsn());

  // Opened after the start, so it holds what the command itself causes.
  log::Capture logs;
  shell::testing::RecordedCall recorded;
  auto call = recorded.invocation(loop_, "atomic_write", {{"filePath", "/tmp/x.vel"}, {"content", "{}"}});
  ASSERT_TRUE(app.core().invoke_handler(app, call));
  app.core().saves.drain();  // document writes run on a lane of their own
  // The answer reaches the main loop from the lane's thread: wait for it there.
  for (int i = 0; i < 500 && !recorded.answered(); ++i) {
    // The answer is delivered when the test runs the loop. With 500 rounds of 10 ms the wait ends
    // after about five seconds even if none comes.
    loop_->run_pending();
    if (!recorded.answered()) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(recorded.answered());
  EXPECT_FALSE(recorded.ok());
  EXPECT_EQ(recorded.value(), "Command atomic_write failed: disk on fire");
  EXPECT_TRUE(logs.contains("❌ APP - Command atomic_write failed: disk on fire"));

  // Flushed first, so that an event sent by mistake would have arrived before the count is read.
  ASSERT_TRUE(flush(10s));
  EXPECT_EQ(server_.count(), 0u);
}

TEST(ReportFile, WhateverItHoldsGivesAnEventOrNothingAndNeverThrows) {
  // Wrong types in each kind of field, a number far out of range, a negative time, nesting 100,000
  // levels deep that would exhaust a careless recursive parser, and texts that are no object at
  // all.
  const std::vector<std::string> texts{
      R"({"kind":"signal","signal":"eleven","name":5,"address":7,"time":"now","frames":[1,"0x1"]})",
      R"({"kind":5})",
      R"({"kind":"exception","type":[],"value":{},"images":"x"})",
      R"({"kind":"signal","signal":1e300,"time":-5})",
      std::string(100'000, '[') + std::string(100'000, ']'),
      "[]",
      "not json"};
  for (const auto& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    const auto event = event_from_report(text);
    // Either outcome is allowed here. When there is an event, its type and value must still be
    // text.
    if (!event) continue;
    const json& exception = (*event)["exception"]["values"][0];
    EXPECT_TRUE(exception["type"].is_string());
    EXPECT_TRUE(exception["value"].is_string());
  }
  const auto signal = event_from_report(R"({"kind":"signal","signal":"eleven","name":5,"address":7})");
  ASSERT_TRUE(signal.has_value());
  // The unusable name falls back to SIGNAL, the number to 0, and the address is left out
  // altogether.
  EXPECT_EQ((*signal)["exception"]["values"][0]["value"], "Fatal signal SIGNAL (0)");
}

// --- Crashes --------------------------------------------------------------------

void raise_segv() { std::raise(SIGSEGV); }
// Undefined on purpose: the sanitizers must let the fault happen.
__attribute__((no_sanitize("undefined", "address"))) void write_through_null() {
  // Both the pointer and its target are volatile, so the compiler can neither see the null nor
  // drop the write.
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}
void call_abort() { std::abort(); }
// Deep enough to overflow any stack, and not a loop the compiler may make of it.
__attribute__((noinline, no_sanitize("address"))) int recurse(int depth) {
  if (depth < 0) return 0;  // never: the overflow ends it
  // Each call takes at least 1 KB of stack, so a stack of 8 MB is used up after some 8,000 calls.
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  // Reading the frame after the call keeps it from becoming a tail call, which would reuse the
  // same stack space.
  return recurse(depth + 1) + frame[0];
}
void overflow_the_stack() { (void)recurse(0); }
void overflow_a_worker_stack() {
  // Static, so the pool is not destroyed, and its thread not waited for, when this function
  // returns.
  static shell::WorkerPool pool(1);
  // The overflow happens on the worker's stack, so the report depends on that thread having its
  // own signal stack. The sleep below keeps the main thread alive until then.
  pool.spawn([] { (void)recurse(0); });
  ::sleep(30);
}
// An exception that leaves a noexcept function calls std::terminate. Without this barrier the test
// framework in the child could catch it first.
void escape_noexcept(void (*f)()) noexcept { f(); }
void throw_uncaught() {
  escape_noexcept([] { throw std::runtime_error("disk on fire"); });
}

struct CrashCase {
  const char* name;
  void (*crash)();
  int signal;  // the signal the child still dies of
  const char* kind;
  const char* type;     // the signal's name or the exception's type
  const char* address;  // the address a fault touched; nothing for a sent signal, "*" for any
};

void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

class Crash : public ErrorReporting, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(Crash, LeavesAReportFileAndStillEndsTheProcess) {
  const CrashCase& c = GetParam();
  // The child runs the real handlers; the parent sees just the wait status and the file.
  const int status = crash_in_child(c.crash);
  ASSERT_TRUE(WIFSIGNALED(status)) << "child status " << status;
  // The handlers must pass the signal on, so the child ends the way it would without them.
  EXPECT_EQ(WTERMSIG(status), c.signal);

  const json report = read_report();
  ASSERT_TRUE(report.is_object()) << "no report file";
  EXPECT_EQ(report["kind"], c.kind);
  // An uncaught exception also ends in SIGABRT, yet its kind is exception: the terminate handler
  // claims the report before the abort.
  if (std::string(c.kind) == "signal") {
    EXPECT_EQ(report["signal"], c.signal);
    EXPECT_EQ(report["name"], c.type);
    // A star asks for some address, since that of an overflow changes from run to run. A given
    // text must match exactly, and nothing means that the field must be absent.
    if (c.address && std::string(c.address) == "*")
      EXPECT_TRUE(report.contains("address"));
    else if (c.address)
      EXPECT_EQ(report.value("address", ""), c.address);
    else
      EXPECT_FALSE(report.contains("address"));
  } else {
    EXPECT_EQ(report["type"], c.type);
    EXPECT_EQ(report["value"], "disk on fire");
  }
  // Checks that a stack was recorded, not which functions are in it: the addresses differ between
  // runs.
  EXPECT_FALSE(report["frames"].empty());
  ASSERT_FALSE(report["images"].empty());
  // The first image is the main program, so this also needs the test binary to be linked with a
  // build id.
  EXPECT_TRUE(report["images"][0].contains("debug_id"));
  // The report names the user's files and what they held: it is theirs alone.
  struct stat st {};
  ASSERT_EQ(::stat(report_file().c_str(), &st), 0);
  // The mask drops the file type bits; 0600 leaves reading and writing to the owner.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The null write is the one case with a fixed address, 0x0. The overflow appears twice because the
// main thread and a worker get their signal stacks in different places.
INSTANTIATE_TEST_SUITE_P(Kinds, Crash,
                         ::testing::Values(CrashCase{"RaisedSegv", raise_segv, SIGSEGV, "signal", "SIGSEGV", nullptr},
                                           CrashCase{"NullWrite", write_through_null, SIGSEGV, "signal", "SIGSEGV", "0x0"},
                                           CrashCase{"Abort", call_abort, SIGABRT, "signal", "SIGABRT", nullptr},
                                           CrashCase{"UncaughtException", throw_uncaught, SIGABRT, "exception",
                                                     "std::runtime_error", nullptr},
                                           CrashCase{"StackOverflow", overflow_the_stack, SIGSEGV, "signal", "SIGSEGV", "*"},
                                           CrashCase{"StackOverflowInAWorker", overflow_a_worker_stack, SIGSEGV, "signal",
                                                     "SIGSEGV", "*"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ErrorReporting, APendingCrashReportIsSentAtTheNextStartOnlyWithConsent) {
  // Both rounds use one folder and one server, so the second also shows that nothing is left over
  // from the first.
  for (const bool consent : {true, false}) {
    SCOPED_TRACE(consent ? "consent" : "no consent");
    ASSERT_TRUE(WIFSIGNALED(crash_in_child(raise_segv)));
    ASSERT_TRUE(fs::exists(report_file()));
    // Doubled braces are literal ones for fmt, and the bool prints as true or false without
    // quotes, which makes it a JSON boolean. The child has already died, so this setting affects
    // the next start alone.
    write_settings(fmt::format(R"({{"userAcceptedErrorReporting":{{"value":{}}}}})", consent));

    const std::size_t before = server_.count();
    log::Capture logs;
    auto app = make_app();
    init_error_reporting(app, server_.dsn());
    ASSERT_TRUE(flush(10s));

    // Removed in both rounds: a report refused for lack of consent is not kept for a later start.
    EXPECT_FALSE(fs::exists(report_file()));
    EXPECT_EQ(reporting_lines(logs),
              (std::vector<std::string>{kInitializing, kInitialized, kChecking, consent ? kConsented : kNotConsented}));
    // Counts from the start of the round, since the server keeps the request of the first one.
    ASSERT_EQ(server_.count() - before, consent ? 1u : 0u);
    if (!consent) continue;
    // From here on the event is made from a report that a real signal handler wrote, so this also
    // checks that the hand-built text is valid JSON.
    const json event = split_envelope(server_.requests().back().body).event;
    EXPECT_EQ(event["level"], "fatal");
    const json& exception = event["exception"]["values"][0];
    EXPECT_EQ(exception["type"], "SIGSEGV");
    EXPECT_EQ(exception["mechanism"]["handled"], false);
    EXPECT_EQ(exception["mechanism"]["meta"]["signal"]["number"], SIGSEGV);
    EXPECT_FALSE(exception["stacktrace"]["frames"].empty());
    EXPECT_FALSE(event["debug_meta"]["images"].empty());
  }
}

}  // namespace
}  // namespace vellanes::sentry
