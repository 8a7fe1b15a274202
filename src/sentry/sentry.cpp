/*
 * Turns a crash into a file on disk and, at the next start, into an event that goes to the server
 * if the stored consent allows it. init_error_reporting parses the address, puts a new client into
 * the process-wide slot, takes the pending report, installs the crash handlers and hands the event
 * to the client last. The client filters it on the calling thread, queues its envelope under a
 * mutex, and a sender thread posts it; flush waits on that same state. During a crash the signal
 * handler and the terminate handler compete for one atomic flag, and the winner writes the file
 * from data prepared at install time.
 */
#include "sentry/sentry.hpp"

#include <curl/curl.h>
#include <cxxabi.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sys/stat.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "shell/core/json_input.hpp"
#include "shell/core/logging.hpp"
#include "shell/core/signal_stack.hpp"
#include "shell/services/store.hpp"
#include "types/utf8.hpp"

#ifndef VELLANES_SENTRY_DSN
#define VELLANES_SENTRY_DSN ""
#endif
#ifndef VELLANES_VERSION
#define VELLANES_VERSION "0"
#endif

namespace vellanes::sentry {
namespace {

constexpr std::string_view kTarget = "vellane_lib::sentry";
// The name has to stay the same from one run to the next: the next start looks for the crash
// report under it.
constexpr const char* kReportName = "pending-error-report.json";
// A deeper stack is cut here. backtrace starts with the innermost frame, so the outermost ones are
// lost.
constexpr int kMaxFrames = 64;

// Each thread has its own generator, seeded once, so callers need no lock. Sixteen divides the
// generator's range evenly, which makes the hex digits equally likely.
std::string random_hex(std::size_t digits) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < digits; ++i) out.push_back(kHex[rng() % 16]);
  return out;
}

// gmtime_r fills a local struct instead of the shared one gmtime uses, so threads do not disturb
// each other. 1700000000 gives 2023-11-14T22:13:20Z.
std::string iso_time(std::time_t t) {
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return buffer;
}

std::string now_iso() { return iso_time(std::time(nullptr)); }

std::string hex_address(std::uintptr_t value) { return fmt::format("0x{:x}", value); }

// Empty text fails, which is how a host ending in a bare colon is refused. The cast matters
// because the ctype functions are undefined for negative char values.
bool all_of(std::string_view text, int (*pred)(int)) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [pred](char c) { return pred(static_cast<unsigned char>(c)) != 0; });
}

// localhost, 127.0.0.0/8 or [::1], with an optional port.
bool is_loopback_host(std::string_view host) {
  std::string_view name = host;
  std::string_view port;
  if (host.starts_with('[')) {
    // A bracketed host is an IPv6 address, whose own colons must not be taken for the port
    // separator.
    const auto close = host.find(']');
    if (close == std::string_view::npos) return false;
    name = host.substr(1, close - 1);
    const auto rest = host.substr(close + 1);
    if (!rest.empty()) {
      if (!rest.starts_with(':')) return false;
      port = rest.substr(1);
      if (!all_of(port, isdigit)) return false;
    }
    // The comparison is textual: a longer spelling of the same IPv6 address does not count as
    // loopback.
    return name == "::1";
  }
  if (const auto colon = host.find(':'); colon != std::string_view::npos) {
    name = host.substr(0, colon);
    port = host.substr(colon + 1);
    if (!all_of(port, isdigit)) return false;
  }
  if (name == "localhost") return true;
  if (!name.starts_with("127.")) return false;
  int parts = 0;
  std::size_t start = 0;
  // With <= a trailing dot yields one more, empty part, which all_of refuses. For
  // 127.0.0.1.example.com the fifth part is longer than three characters, so the name is refused
  // although it starts like a loopback address.
  while (start <= name.size()) {
    const auto dot = std::min(name.find('.', start), name.size());
    const auto part = name.substr(start, dot - start);
    // The length and digit tests come first, so stoi sees one to three digits and can neither
    // throw nor overflow.
    if (part.size() > 3 || !all_of(part, isdigit) || std::stoi(std::string(part)) > 255) return false;
    ++parts;
    start = dot + 1;
  }
  return parts == 4;
}

// ---------------------------------------------------------------------------
// The client: accepted events wait in a queue that one thread sends.

void post_envelope(const Dsn& dsn, const std::string& body) {
  // Runs on the sender thread without the client's lock. The result of the transfer is not looked
  // at, so an event that fails to go out is not queued again.
  CURL* curl = curl_easy_init();
  if (!curl) return;
  const std::string auth = fmt::format(
      "X-Sentry-Auth: Sentry sentry_version=7, sentry_client=vellanes-native/{}, sentry_key={}", VELLANES_VERSION,
      dsn.public_key);
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-sentry-envelope");
  headers = curl_slist_append(headers, auth.c_str());
  // An empty value removes the header that curl adds by itself to larger posts, so the body does
  // not wait for a 100-continue answer.
  headers = curl_slist_append(headers, "Expect:");
  const std::string url = dsn.envelope_url();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500
  // Limits the handle to HTTP and HTTPS. The string option exists from libcurl 7.85.0 (0x075500);
  // older headers have the bit mask.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
#else
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS);
#endif
  // A loopback address is never reached through a proxy.
  if (is_loopback_host(dsn.host)) curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // curl keeps this pointer without copying the bytes, so body must live until curl_easy_perform
  // returns. The explicit size spares curl from measuring it with strlen.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
  // Bounds the whole transfer, connecting included. It is also the longest that ~Client should
  // have to wait for a send in progress.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 15L);
  // Keeps curl from using signals for its timeouts, which does not go together with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Reporting all bytes as taken discards the answer. Without a callback curl would print it to
  // stdout, and a smaller count would abort the transfer.
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
  // A failure to send is the client's own business.
  curl_easy_perform(curl);
  // The handle merely points at the list, so it is freed after the transfer.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
}

// Owns the sender thread and shares State with it. Events are accepted from the constructor on
// until stop; what is still queued at that moment is discarded.
class Client {
 public:
  Client(shell::AppHandle app, Dsn dsn) : state_(std::make_shared<State>()) {
    // Both fields are filled before the thread starts and not written again, so they are read
    // without the mutex.
    state_->app = std::move(app);
    state_->dsn = std::move(dsn);
    thread_ = std::thread(&Client::send_loop, state_);
  }
  ~Client() {
    // The join waits for a send in progress. Destroying a thread that is still joinable would call
    // std::terminate.
    stop();
    if (thread_.joinable()) thread_.join();
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  void capture(json event) {
    // The consent check runs on the caller's thread before the lock is taken, so reading the store
    // does not hold up the sender or a flush.
    auto accepted = consent_filter(state_->app, std::move(event));
    if (!accepted) return;
    std::string envelope = make_envelope(*accepted);
    std::lock_guard lock(state_->mutex);
    // The check shares the lock with stop, so no envelope enters the queue after the sender has
    // cleared it.
    if (state_->stopping) return;
    state_->queue.push_back(std::move(envelope));
    state_->wake.notify_one();
  }

  bool flush(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    // An empty queue is not enough: an event leaves the queue before it is posted, and sending
    // covers that interval.
    return state_->idle.wait_for(lock, timeout, [this] { return state_->queue.empty() && !state_->sending; });
  }

  void stop() {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->wake.notify_all();
  }

 private:
  // The mutex guards queue, sending and stopping. wake calls the sender; idle calls those waiting
  // in flush.
  struct State {
    shell::AppHandle app;
    Dsn dsn;
    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<std::string> queue;
    bool sending = false;
    bool stopping = false;
  };

  // Takes its own reference to State, so the loop does not depend on the Client object itself.
  static void send_loop(std::shared_ptr<State> s) {
    // Linux allows 15 characters in a thread name; a longer one would be refused.
    pthread_setname_np(pthread_self(), "error-reports");
    // An alternate signal stack belongs to a single thread, so this thread needs its own for a
    // stack overflow to be reported.
    shell::ensure_signal_stack();
    for (;;) {
      std::string body;
      {
        std::unique_lock lock(s->mutex);
        // The predicate covers spurious wake-ups, and also a stop or an event that came before the
        // thread began to wait.
        s->wake.wait(lock, [&] { return s->stopping || !s->queue.empty(); });
        if (s->stopping) {
          // Discards the unsent events, which makes the condition in flush true, and then wakes
          // its waiters.
          s->queue.clear();
          s->idle.notify_all();
          return;
        }
        body = std::move(s->queue.front());
        s->queue.pop_front();
        // Set under the same lock as the pop, so flush cannot see an empty queue while an event is
        // still in hand.
        s->sending = true;
      }
      // Posted without the lock, so capture and flush are not held up by the network.
      post_envelope(s->dsn, body);
      {
        std::lock_guard lock(s->mutex);
        s->sending = false;
      }
      s->idle.notify_all();
    }
  }

  std::shared_ptr<State> state_;
  std::thread thread_;
};

// The client of the whole process. Never destroyed at exit, so the end of the
// process waits for no send.
std::atomic<std::shared_ptr<Client>>& client_slot() {
  // Built at first use. Whoever loads the pointer keeps the client alive, so ~Client runs with the
  // last reference and not necessarily at the exchange.
  static auto* slot = new std::atomic<std::shared_ptr<Client>>();
  return *slot;
}

// A forked child has no sender thread: it forgets the parent's client.
void forget_client_in_child() {
  // With the slot empty, flush in the child returns true at once instead of waiting for a thread
  // that fork did not copy.
  auto inherited = client_slot().exchange(nullptr);
  // The reference is leaked: ~Client would lock a mutex that may have been held at the fork, and
  // join a thread that does not exist here.
  if (inherited) new std::shared_ptr<Client>(std::move(inherited));  // its thread is not in this process
}

// ---------------------------------------------------------------------------
// Crash handlers. A fatal signal writes the report file with async-signal-safe
// calls only; everything the handler needs is prepared at install time.

char g_report_path[4096];
// Null until the handlers are installed and not changed afterwards, so a signal handler can read
// it without a lock.
std::string* g_images_json = nullptr;  // the loaded images, as a JSON array
// exchange lets exactly one thread win. The flag is not reset, so a process writes at most one
// report.
std::atomic<bool> g_report_claimed{false};
// Tells the losers of the claim that the file is finished and the process may end.
std::atomic<bool> g_report_done{false};
std::terminate_handler g_previous_terminate = nullptr;

constexpr std::array<int, 5> kFatalSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Uses the same index as kFatalSignals; the handler restores the matching entry.
struct sigaction g_previous_actions[kFatalSignals.size()];

const char* signal_name(int number) {
  switch (number) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "SIGNAL";
  }
}

// Builds text in a fixed buffer; no allocation.
struct SafeText {
  // Text beyond the buffer is cut silently. 64 frames of at most 21 bytes (quotes, 0x, 16 digits,
  // comma) take 1344, so a report fits with plenty of room.
  char data[8192];
  std::size_t size = 0;
  void put(const char* text) {
    while (*text && size < sizeof data) data[size++] = *text++;
  }
  // Digits come out lowest first and are written backwards: 139 is collected as 9, 3, 1. The do
  // loop makes zero print as one digit. A 64-bit value has at most 20 digits.
  void number(unsigned long long value) {
    char digits[24];
    int n = 0;
    do { digits[n++] = static_cast<char>('0' + value % 10); value /= 10; } while (value > 0);
    while (n > 0 && size < sizeof data) data[size++] = digits[--n];
  }
  // Four bits per digit, lowest first, then reversed: 31 is collected as f, 1 and written as 0x1f.
  void hex(std::uintptr_t value) {
    static constexpr char kHex[] = "0123456789abcdef";
    char digits[20];
    int n = 0;
    do { digits[n++] = kHex[value & 0xf]; value >>= 4; } while (value > 0);
    put("0x");
    while (n > 0 && size < sizeof data) data[size++] = digits[--n];
  }
};
// Static, so its 8 KB do not burden the small signal stack. The claim flag leaves it a single
// user, which is why it has no lock.
SafeText g_signal_text;

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // write may take part of the data or be interrupted; both continue from where it stopped.
    // Another error leaves the file short.
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// The report is the user's alone (0600), whatever mode an earlier file had.
// Async-signal-safe.
void write_report_file(const char* head, std::size_t head_size, const char* tail, std::size_t tail_size,
                       const char* end = "") {
  // O_NOFOLLOW makes the open fail on a symbolic link instead of truncating its target. The mode
  // given here applies to a new file alone, hence the fchmod for an existing one.
  const int fd = ::open(g_report_path, O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  ::fchmod(fd, 0600);
  write_all(fd, head, head_size);
  // The signal handler passes the image list here, so that it need not fit into SafeText; the
  // terminate handler passes null.
  if (tail) write_all(fd, tail, tail_size);
  write_all(fd, end, std::strlen(end));
  ::close(fd);
}

void write_signal_report(int number, const siginfo_t* info) {
  if (g_report_path[0] == '\0') return;
  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  SafeText& t = g_signal_text;
  t.size = 0;
  t.put("{\"kind\":\"signal\",\"signal\":");
  t.number(static_cast<unsigned>(number));
  t.put(",\"name\":\"");
  t.put(signal_name(number));
  t.put("\"");
  // The kernel sets a positive code for a fault. raise, kill and abort give zero or less, and
  // si_addr then holds no address.
  if (info && info->si_code > 0) {  // a fault: the address it touched
    t.put(",\"address\":\"");
    t.hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
    t.put("\"");
  }
  t.put(",\"time\":");
  t.number(static_cast<unsigned long long>(now.tv_sec));
  t.put(",\"frames\":[");
  for (int i = 0; i < count; ++i) {
    if (i > 0) t.put(",");
    t.put("\"");
    t.hex(reinterpret_cast<std::uintptr_t>(frames[i]));
    t.put("\"");
  }
  // The object stays open here; the image list and the closing brace follow as separate writes.
  t.put("],\"images\":");
  const char* images = g_images_json ? g_images_json->data() : "[]";
  const std::size_t images_size = g_images_json ? g_images_json->size() : 2;
  write_report_file(t.data, t.size, images, images_size, "}");
}

void on_fatal_signal(int number, siginfo_t* info, void*) {
  // After a fault the interrupted instruction runs again, so errno has to be as it was.
  const int saved_errno = errno;
  if (!g_report_claimed.exchange(true)) {
    write_signal_report(number, info);
    g_report_done.store(true);
  } else {
    // Another thread, or the terminate handler, is writing the report.
    for (int i = 0; i < 200 && !g_report_done.load(); ++i) {
      // Waits at most 200 times 10 ms, two seconds. Going on at once could end the process while
      // the file is half written.
      timespec pause{0, 10'000'000};
      ::nanosleep(&pause, nullptr);
    }
  }
  // Restores the earlier action for this signal alone; without that the repeated signal would come
  // back here endlessly.
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
    if (kFatalSignals[i] == number) ::sigaction(number, &g_previous_actions[i], nullptr);
  // A signal that was sent (raise, kill, abort) is sent again; a fault
  // happens again when the handler returns. Either way the previous handler
  // (by default: the end of the process) takes it.
  if (info == nullptr || info->si_code <= 0) ::raise(number);
  errno = saved_errno;
}

void on_terminate() {
  if (!g_report_claimed.exchange(true)) {
    try {
      void* frames[kMaxFrames];
      const int count = ::backtrace(frames, kMaxFrames);
      std::string type = "std::terminate";
      std::string what = "terminate called without an active exception";
      // Null when terminate was called with no exception in flight. The bare throw below needs an
      // active exception, so it stays inside this branch.
      if (const std::type_info* info = abi::__cxa_current_exception_type()) {
        int status = 0;
        char* demangled = abi::__cxa_demangle(info->name(), nullptr, nullptr, &status);
        type = status == 0 && demangled ? demangled : info->name();
        // The demangler allocates with malloc, so free is the matching release; it also accepts
        // null.
        std::free(demangled);
        what = "uncaught exception";
        try {
          // Throwing the current exception again is the way to reach its what(). One that does not
          // derive from std::exception keeps the general text.
          throw;
        } catch (const std::exception& e) {
          what = e.what();
        } catch (...) {
        }
      }
      json report{{"kind", "exception"}, {"type", valid_utf8(type)}, {"value", valid_utf8(what)},
                  {"time", static_cast<long long>(std::time(nullptr))}};
      report["frames"] = json::array();
      for (int i = 0; i < count; ++i) report["frames"].push_back(hex_address(reinterpret_cast<std::uintptr_t>(frames[i])));
      report["images"] = g_images_json ? json::parse(*g_images_json, nullptr, false) : json::array();
      if (g_report_path[0] != '\0') {
        const std::string text = report.dump(-1, ' ', false, json::error_handler_t::replace);
        write_report_file(text.data(), text.size(), nullptr, 0);
      }
    } catch (...) {
    }
    // Set even when writing failed, so that the abort below, or a crash in another thread, does
    // not wait out the two seconds.
    g_report_done.store(true);
  }
  if (g_previous_terminate) g_previous_terminate();
  // Reached if there was no earlier handler or it returned. SIGABRT then finds the report claimed
  // and done, so the exception's report is not overwritten.
  std::abort();
}

// The debug identifier of an ELF image: the first 16 bytes of its build id as
// a GUID, whose first three fields are stored little-endian.
std::string debug_id(const std::vector<unsigned char>& build_id) {
  // A shorter build id is padded with zeros. Bytes 00 to 0f become
  // 03020100-0504-0706-0809-0a0b0c0d0e0f.
  std::array<unsigned char, 16> b{};
  std::copy_n(build_id.begin(), std::min<std::size_t>(16, build_id.size()), b.begin());
  std::swap(b[0], b[3]);
  std::swap(b[1], b[2]);
  std::swap(b[4], b[5]);
  std::swap(b[6], b[7]);
  std::string out;
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out += fmt::format("{:02x}", b[i]);
  }
  return out;
}

int collect_image(dl_phdr_info* info, size_t, void* data) {
  auto& images = *static_cast<json*>(data);
  // Starting with low above high marks an image with no loadable segment, which is skipped further
  // down.
  std::uintptr_t low = UINTPTR_MAX, high = 0;
  std::vector<unsigned char> build_id;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    if (ph.p_type == PT_LOAD) {
      low = std::min<std::uintptr_t>(low, ph.p_vaddr);
      high = std::max<std::uintptr_t>(high, ph.p_vaddr + ph.p_memsz);
    } else if (ph.p_type == PT_NOTE && build_id.empty()) {
      const std::size_t align = ph.p_align == 8 ? 8 : 4;
      // Rounds up to the alignment, a power of two: with 4, a length of 5 becomes 8.
      const auto round = [align](std::size_t n) { return (n + align - 1) & ~(align - 1); };
      const auto* base = reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr);
      std::size_t offset = 0;
      while (offset + sizeof(ElfW(Nhdr)) <= ph.p_memsz) {
        ElfW(Nhdr) note;
        // Copied out, so the header is not read through a pointer that may be misaligned.
        std::memcpy(&note, base + offset, sizeof note);
        const std::size_t name_at = offset + sizeof note;
        const std::size_t desc_at = name_at + round(note.n_namesz);
        // A note that runs past its segment ends the scan before its bytes are read.
        if (desc_at + note.n_descsz > ph.p_memsz) break;
        // The name length of 4 includes the terminating zero, and memcmp checks that zero too.
        if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(base + name_at, "GNU", 4) == 0) {
          build_id.assign(base + desc_at, base + desc_at + note.n_descsz);
          break;
        }
        offset = desc_at + round(note.n_descsz);
      }
    }
  }
  if (low > high) return 0;
  std::string file = info->dlpi_name ? info->dlpi_name : "";
  // The loader reports the main program without a name, so its path is read from /proc.
  if (file.empty()) {
    std::error_code ec;
    file = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  }
  json image{{"type", "elf"},
             {"code_file", valid_utf8(file)},
             {"image_addr", hex_address(info->dlpi_addr + low)},
             {"image_size", high - low}};
  if (!build_id.empty()) {
    std::string code_id;
    for (unsigned char c : build_id) code_id += fmt::format("{:02x}", c);
    image["code_id"] = code_id;
    image["debug_id"] = debug_id(build_id);
  }
  // An image without a build id is still listed, without the two identifiers. Returning 0 lets the
  // iteration go on.
  images.push_back(std::move(image));
  return 0;
}

void install_handlers(const std::filesystem::path& report) {
  const std::string path = report.string();
  // A path that does not fit with its terminating zero is refused. The path is copied on each
  // call, so a later start can move the report although the handlers are installed once.
  if (path.empty() || path.size() >= sizeof g_report_path) return;
  std::memcpy(g_report_path, path.c_str(), path.size() + 1);
  static std::once_flag once;
  // A second installation would save on_fatal_signal as its own predecessor, and a crash would
  // then never reach the real one.
  std::call_once(once, [] {
    // The first backtrace loads the unwinder; no later one allocates.
    void* warm[4];
    ::backtrace(warm, 4);
    json images = json::array();
    // A snapshot of this moment: a library loaded later is not in the list.
    dl_iterate_phdr(&collect_image, &images);
    g_images_json = new std::string(images.dump());
    // A stack overflow leaves no stack for the handler: give it one of its
    // own (the worker threads make theirs when they start).
    shell::ensure_signal_stack();
    struct sigaction action {};
    action.sa_sigaction = &on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
      ::sigaction(kFatalSignals[i], &action, &g_previous_actions[i]);
    g_previous_terminate = std::set_terminate(&on_terminate);
  });
}

// A report left by an earlier run becomes an event now; the file goes either way.
std::optional<json> take_pending_report(const std::filesystem::path& report) {
  std::ifstream in(report, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  std::error_code ec;
  // Removed before the text is read as a report, so an unusable one does not come back at each
  // start.
  std::filesystem::remove(report, ec);
  return event_from_report(text.str());
}

}  // namespace

std::string configured_dsn() { return VELLANES_SENTRY_DSN; }

std::filesystem::path pending_report_path(const shell::Paths& paths) {
  // The empty path tells init_error_reporting to read no report and install no handlers.
  if (paths.app_data_dir.empty()) return {};
  return paths.app_data_dir / kReportName;
}

std::optional<Dsn> Dsn::parse(const std::string& text) {
  const auto scheme_end = text.find("://");
  if (scheme_end == std::string::npos) return std::nullopt;
  Dsn d;
  d.scheme = text.substr(0, scheme_end);
  const std::string rest = text.substr(scheme_end + 3);
  // A query or fragment would swallow the endpoint path appended later, and white space has no
  // place in a URL.
  if (rest.find_first_of("?# \t\r\n") != std::string::npos) return std::nullopt;
  const auto at = rest.find('@');
  if (at == std::string::npos) return std::nullopt;
  d.public_key = rest.substr(0, at);
  // The exact length also refuses a key followed by a colon and a secret.
  if (d.public_key.size() != 32 || !all_of(d.public_key, isxdigit)) return std::nullopt;
  const std::string after = rest.substr(at + 1);
  const auto slash = after.find('/');
  if (slash == std::string::npos) return std::nullopt;
  d.host = after.substr(0, slash);
  // A second @ would leave it unclear which part is the host.
  if (d.host.empty() || d.host.find('@') != std::string::npos) return std::nullopt;
  const std::string path = after.substr(slash);
  // The last slash splits the path: /prefix/7 gives project 7 and prefix /prefix, while /42 leaves
  // the prefix empty.
  const auto last = path.rfind('/');
  d.project_id = path.substr(last + 1);
  d.path_prefix = path.substr(0, last);
  if (!all_of(d.project_id, isdigit)) return std::nullopt;
  if (d.scheme == "https") return d;
  if (d.scheme == "http" && is_loopback_host(d.host)) return d;
  return std::nullopt;
}

std::string Dsn::envelope_url() const {
  // path_prefix is empty or starts with a slash, so plain joining works: /prefix and 7 give
  // /prefix/api/7/envelope/.
  return scheme + "://" + host + path_prefix + "/api/" + project_id + "/envelope/";
}

json make_event(const std::string& level) {
  return json{{"event_id", random_hex(32)},
              {"timestamp", now_iso()},
              {"platform", "native"},
              {"level", level},
              {"environment", "production"}};
}

std::optional<json> event_from_report(const std::string& text) {
  // The file lies in the user's folder: every field is read as what it may be.
  auto parsed = shell::parse_json_input(text);
  if (!parsed || !parsed.value().is_object()) return std::nullopt;
  const json& report = parsed.value();
  const auto text_or = [&](const char* key, const char* fallback) {
    // The first value_or covers a field of the wrong type, the second an absent one; both end in
    // the fallback.
    return shell::optional_text_arg(report, key).value_or(std::nullopt).value_or(fallback);
  };
  const std::string kind = text_or("kind", "");
  json event = make_event("fatal");
  // A missing, unreadable or negative time leaves the current time that make_event has set.
  if (auto t = shell::integer_arg(report, "time"); t && t.value() >= 0)
    event["timestamp"] = iso_time(static_cast<std::time_t>(t.value()));
  json exception;
  if (kind == "signal") {
    const long long signal = shell::integer_arg(report, "signal").value_or(0);
    // Values outside 1 to 255 become 0, so a huge number in the file is not narrowed into some
    // other signal.
    const int number = signal > 0 && signal < 256 ? static_cast<int>(signal) : 0;
    const std::string name = text_or("name", "SIGNAL");
    const auto address = shell::optional_text_arg(report, "address").value_or(std::nullopt);
    exception = {{"type", name},
                 {"value", address ? fmt::format("Fatal signal {} ({}) at address {}", name, number, *address)
                                   : fmt::format("Fatal signal {} ({})", name, number)},
                 {"mechanism",
                  {{"type", "signalhandler"},
                   {"handled", false},
                   {"synthetic", true},
                   {"meta", {{"signal", {{"number", number}, {"name", name}}}}}}}};
  } else if (kind == "exception") {
    exception = {{"type", text_or("type", "std::terminate")},
                 {"value", text_or("value", "uncaught exception")},
                 {"mechanism", {{"type", "terminate"}, {"handled", false}}}};
  } else {
    return std::nullopt;
  }
  // Reports list the innermost frame first; events list the outermost first.
  json frames = json::array();
  if (auto f = report.find("frames"); f != report.end() && f->is_array())
    for (auto it = f->rbegin(); it != f->rend(); ++it)
      if (it->is_string()) frames.push_back({{"instruction_addr", *it}});
  if (!frames.empty()) exception["stacktrace"] = {{"frames", frames}};
  event["exception"] = {{"values", json::array({exception})}};
  if (auto images = report.find("images"); images != report.end() && images->is_array() && !images->empty())
    event["debug_meta"] = {{"images", *images}};
  return event;
}

std::string make_envelope(const json& event) {
  // Invalid UTF-8 is replaced; the default setting of dump would throw.
  const std::string payload = event.dump(-1, ' ', false, json::error_handler_t::replace);
  const json header{{"event_id", event.value("event_id", random_hex(32))}, {"sent_at", now_iso()}};
  // length counts the payload's bytes, not its characters, and leaves out the newline that follows
  // it.
  const json item{{"type", "event"}, {"length", payload.size()}, {"content_type", "application/json"}};
  return header.dump() + "\n" + item.dump() + "\n" + payload + "\n";
}

bool has_consent(const std::optional<json>& stored) {
  if (!stored) return false;
  // The type must be boolean: the text "true" or the number 1 is no consent.
  if (stored->is_boolean()) return stored->get<bool>();
  if (stored->is_object()) {
    auto it = stored->find("value");
    return it != stored->end() && it->is_boolean() && it->get<bool>();
  }
  return false;
}

std::optional<json> consent_filter(shell::AppHandle app, json event) {
  log::debug(kTarget, "🔍 SENTRY - Checking user preferences for event sending");
  // An invalid handle or an unregistered service ends in the same error branch as a store that
  // cannot be opened: the event is dropped.
  auto* stores = app.valid() ? app.service<shell::services::StoreService>() : nullptr;
  auto store = stores ? stores->store("configuration.json")
                      : Result<std::shared_ptr<shell::services::Store>>(fail("the store service is not registered"));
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

void init_error_reporting(shell::AppHandle app) { init_error_reporting(std::move(app), configured_dsn()); }

void init_error_reporting(shell::AppHandle app, const std::string& dsn_text) {
  log::info(kTarget, "📊 SENTRY - Initializing error reporting system");
  static std::once_flag once;
  // curl's global setup has to precede the first transfer, and a second pthread_atfork would
  // register the child hook twice.
  std::call_once(once, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    pthread_atfork(nullptr, nullptr, &forget_client_in_child);
  });
  const auto report = pending_report_path(app.paths());
  const auto dsn = dsn_text.empty() ? std::nullopt : Dsn::parse(dsn_text);
  std::shared_ptr<Client> client;
  std::optional<json> pending;
  if (dsn) {
    client = std::make_shared<Client>(app, *dsn);
    // The returned old client goes at the end of this statement; unless a flush still holds it,
    // its destructor waits here for a send in progress.
    client_slot().exchange(client);  // a client started earlier ends here
    if (!report.empty()) {
      pending = take_pending_report(report);
      std::error_code ec;
      // The signal handler opens the file but creates no folder, so the folder must exist
      // beforehand.
      std::filesystem::create_directories(report.parent_path(), ec);
      install_handlers(report);
    }
  } else {
    // Without an address nothing is ever sent; a report left by a build that
    // had one is dropped.
    client_slot().exchange(nullptr);
    std::error_code ec;
    if (!report.empty()) std::filesystem::remove(report, ec);
  }
  log::info(kTarget, "✅ SENTRY - System initialized with preference checking");
  // Captured last, so the consent messages follow the initialised message in the log; the tests
  // compare that order.
  if (client && pending) client->capture(std::move(*pending));
}

bool flush(std::chrono::milliseconds timeout) {
  // The loaded copy keeps the client alive for the whole wait, even if a shutdown empties the slot
  // meanwhile. Without a client there is nothing to wait for.
  auto client = client_slot().load();
  return !client || client->flush(timeout);
}

void shutdown_error_reporting() { client_slot().exchange(nullptr); }

}  // namespace vellanes::sentry
