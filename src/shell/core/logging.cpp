/*
 * Keeps one list of sinks behind a mutex and hands each written record to them, together with a
 * line formatted once for all. A write works on a copy of the list, so sinks run without the
 * global lock and may be called from several threads at once. A capture joins the same list and
 * later puts back the one it found, so nested captures must end in reverse order, and an install
 * made meanwhile is undone.
 */
#include "shell/core/logging.hpp"

#include <algorithm>
#include <ctime>
#include <mutex>

namespace vellanes::log {
namespace {

std::mutex g_mutex;
std::vector<std::shared_ptr<Sink>> g_sinks;

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "INFO";
}

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7f) out += fmt::format("\\x{:02x}", c);
    // C1 controls (U+0080 to U+009F), which some terminals obey as well.
    else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
             static_cast<unsigned char>(text[i + 1]) <= 0x9f)
      out += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[++i]));
    else out.push_back(static_cast<char>(c));
  }
  return out;
}

std::string format_line(const Record& record) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(record.time);
  std::tm utc{};
  // Fills a local buffer, since several threads may format at the same time.
  gmtime_r(&seconds, &utc);
  return fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] {}", utc.tm_year + 1900,
                     utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                     escape_controls(record.target), level_name(record.level), escape_controls(record.message));
}

void install(std::vector<std::shared_ptr<Sink>> sinks) {
  std::lock_guard lock(g_mutex);
  g_sinks = std::move(sinks);
}

void uninstall() { install({}); }

void write(Level level, std::string_view target, std::string_view message) {
  std::vector<std::shared_ptr<Sink>> sinks;
  {
    std::lock_guard lock(g_mutex);
    if (g_sinks.empty()) return;
    // The copied pointers keep each sink alive through the loop even if the list is replaced
    // meanwhile.
    sinks = g_sinks;
  }
  const Record record{level, target, message, std::chrono::system_clock::now()};
  const std::string line = format_line(record);
  for (const auto& sink : sinks) sink->write(record, line);
}

struct Capture::State : Sink {
  mutable std::mutex mutex;
  std::vector<Entry> entries;
  std::vector<std::shared_ptr<Sink>> previous;
  void write(const Record& record, std::string_view) override {
    std::lock_guard lock(mutex);
    // The record only views the caller's texts, so they are copied, unescaped.
    entries.push_back({record.level, std::string(record.target), std::string(record.message)});
  }
};

Capture::Capture() : state_(std::make_shared<State>()) {
  std::lock_guard lock(g_mutex);
  state_->previous = g_sinks;
  g_sinks.push_back(state_);
}

Capture::~Capture() {
  std::lock_guard lock(g_mutex);
  g_sinks = state_->previous;
}

std::vector<Capture::Entry> Capture::entries() const {
  std::lock_guard lock(state_->mutex);
  return state_->entries;
}

std::vector<std::string> Capture::messages() const {
  std::vector<std::string> out;
  for (auto& e : entries()) out.push_back(e.message);
  return out;
}

bool Capture::contains(std::string_view message) const {
  // Compares whole messages: "disk" does not match a captured "disk full".
  auto all = messages();
  return std::find(all.begin(), all.end(), message) != all.end();
}

}  // namespace vellanes::log
