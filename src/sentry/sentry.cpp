#include "sentry/sentry.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "shell/core/logging.hpp"
#include "shell/services/store.hpp"
#include "types/utf8.hpp"

#ifndef VELLANES_SENTRY_DSN
#define VELLANES_SENTRY_DSN ""
#endif

namespace vellanes::sentry {
namespace {

constexpr std::string_view kTarget = "vellane_lib::sentry";

std::string random_hex(std::size_t digits) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < digits; ++i) out.push_back(kHex[rng() % 16]);
  return out;
}

std::string now_iso() {
  const auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return buffer;
}

// The client of the whole process: a queue of accepted events and a sender thread.
class Client {
 public:
  Client(shell::AppHandle app, Dsn dsn) : app_(std::move(app)), dsn_(std::move(dsn)) {
    sender_ = std::thread([this] { send_loop(); });
    sender_.detach();
  }

  void capture(json event) {
    auto accepted = consent_filter(app_, std::move(event));
    if (!accepted) return;
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(*accepted));
    wake_.notify_one();
  }

 private:
  void send_loop() {
    for (;;) {
      json event;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return !queue_.empty(); });
        event = std::move(queue_.front());
        queue_.pop_front();
      }
      post(make_envelope(dsn_, event));
    }
  }

  void post(const std::string& body) {
    CURL* curl = curl_easy_init();
    if (!curl) return;
    const std::string auth = "X-Sentry-Auth: Sentry sentry_version=7, sentry_client=vellanes-native/0.8.6, sentry_key=" +
                             dsn_.public_key;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-sentry-envelope");
    headers = curl_slist_append(headers, auth.c_str());
    const std::string url = dsn_.envelope_url();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 15L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
    // A failure to send is the client's own business.
    curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
  }

  shell::AppHandle app_;
  Dsn dsn_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<json> queue_;
  std::thread sender_;
};

std::mutex g_client_mutex;
std::shared_ptr<Client> g_client;

// Written by the fatal-signal handler: only async-signal-safe calls there.
char g_report_path[4096];
std::atomic<bool> g_handlers_installed{false};

void write_signal_report(int signal_number) {
  if (g_report_path[0] == '\0') return;
  int fd = ::open(g_report_path, O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  char text[64] = "{\"signal\":";
  std::size_t len = std::strlen(text);
  char digits[12];
  int n = 0;
  int v = signal_number;
  do { digits[n++] = static_cast<char>('0' + v % 10); v /= 10; } while (v > 0 && n < 11);
  while (n > 0) text[len++] = digits[--n];
  text[len++] = '}';
  ssize_t ignored = ::write(fd, text, len);
  (void)ignored;
  ::close(fd);
}

void on_fatal_signal(int signal_number) {
  write_signal_report(signal_number);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void on_terminate() {
  std::string what = "uncaught exception";
  if (auto e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      what = std::string("uncaught exception: ") + ex.what();
    } catch (...) {
    }
  }
  if (g_report_path[0] != '\0') {
    std::ofstream(g_report_path, std::ios::trunc) << json{{"exception", valid_utf8(what)}}.dump();
  }
  std::abort();
}

void install_handlers(const std::filesystem::path& report) {
  const std::string path = report.string();
  if (path.size() >= sizeof g_report_path) return;
  std::memcpy(g_report_path, path.c_str(), path.size() + 1);
  if (g_handlers_installed.exchange(true)) return;
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::signal(s, &on_fatal_signal);
  std::set_terminate(&on_terminate);
}

// A report left by an earlier run becomes an event now.
std::optional<json> take_pending_report(const std::filesystem::path& report) {
  std::ifstream in(report);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  std::error_code ec;
  std::filesystem::remove(report, ec);
  auto parsed = json::parse(text.str(), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  if (parsed.contains("signal"))
    return make_event("fatal", "fatal signal " + std::to_string(parsed.value("signal", 0)), "signal");
  return make_event("fatal", parsed.value("exception", std::string("uncaught exception")), "exception");
}

}  // namespace

std::string configured_dsn() {
  if (const char* env = std::getenv("VELLANES_SENTRY_DSN"); env && *env) return env;
  return VELLANES_SENTRY_DSN;
}

std::optional<Dsn> Dsn::parse(const std::string& text) {
  // scheme://public_key@host[:port]/project_id
  auto scheme_end = text.find("://");
  if (scheme_end == std::string::npos) return std::nullopt;
  Dsn d;
  d.scheme = text.substr(0, scheme_end);
  if (d.scheme != "https" && d.scheme != "http") return std::nullopt;
  auto rest = text.substr(scheme_end + 3);
  auto at = rest.find('@');
  auto slash = rest.rfind('/');
  if (at == std::string::npos || slash == std::string::npos || slash < at) return std::nullopt;
  d.public_key = rest.substr(0, at);
  d.host = rest.substr(at + 1, slash - at - 1);
  d.project_id = rest.substr(slash + 1);
  if (d.public_key.empty() || d.host.empty() || d.project_id.empty()) return std::nullopt;
  return d;
}

std::string Dsn::envelope_url() const { return scheme + "://" + host + "/api/" + project_id + "/envelope/"; }

json make_event(const std::string& level, const std::string& message, const std::string& kind) {
  return json{{"event_id", random_hex(32)},
              {"timestamp", now_iso()},
              {"platform", "native"},
              {"level", level},
              {"environment", "production"},
              {"logger", "vellanes"},
              {"message", {{"formatted", valid_utf8(message)}}},
              {"tags", {{"kind", kind}}}};
}

std::string make_envelope(const Dsn& dsn, const json& event) {
  const std::string payload = event.dump(-1, ' ', false, json::error_handler_t::replace);
  json header{{"event_id", event.value("event_id", random_hex(32))}, {"sent_at", now_iso()}};
  json item{{"type", "event"}, {"length", payload.size()}, {"content_type", "application/json"}};
  return header.dump() + "\n" + item.dump() + "\n" + payload + "\n";
}

bool has_consent(const std::optional<json>& stored) {
  if (!stored) return false;
  if (stored->is_boolean()) return stored->get<bool>();
  if (stored->is_object()) {
    auto it = stored->find("value");
    return it != stored->end() && it->is_boolean() && it->get<bool>();
  }
  return false;
}

std::optional<json> consent_filter(shell::AppHandle app, json event) {
  log::debug(kTarget, "🔍 SENTRY - Checking user preferences for event sending");
  auto* stores = app.service<shell::services::StoreService>();
  auto store = stores ? stores->store("configuration.json")
                      : Result<std::shared_ptr<shell::services::Store>>(fail("store service not registered"));
  if (!store.ok()) {
    const std::string text = "Impossible d'accéder au store: " + store.error();
    log::warn(kTarget, "⚠️ SENTRY - Error checking preferences: " + text);
    log::debug(kTarget, "🔒 SENTRY - For safety, ignoring event");
    return std::nullopt;
  }
  if (has_consent(store.value()->get("userAcceptedErrorReporting"))) {
    log::debug(kTarget, "✅ SENTRY - User has consented: sending event");
    return event;
  }
  log::debug(kTarget, "🔒 SENTRY - User has not consented: ignoring event");
  return std::nullopt;
}

void init_error_reporting(shell::AppHandle app) {
  log::info(kTarget, "📊 SENTRY - Initializing error reporting system");
  const auto report = app.paths().app_data_dir / "pending-error-report.json";
  std::error_code ec;
  std::filesystem::create_directories(report.parent_path(), ec);
  auto pending = take_pending_report(report);
  if (auto dsn = Dsn::parse(configured_dsn())) {
    auto client = std::make_shared<Client>(app, *dsn);
    {
      std::lock_guard lock(g_client_mutex);
      g_client = client;
    }
    if (pending) client->capture(std::move(*pending));
  }
  install_handlers(report);
  log::info(kTarget, "✅ SENTRY - System initialized with preference checking");
}

void capture_failure(const std::string& message) {
  std::shared_ptr<Client> client;
  {
    std::lock_guard lock(g_client_mutex);
    client = g_client;
  }
  if (client) client->capture(make_event("error", message, "command"));
}

}  // namespace vellanes::sentry
