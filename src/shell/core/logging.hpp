#pragma once
// The process-wide logger. Records written before the logging service has
// installed its targets reach nowhere; afterwards every record of every level
// reaches every target (no level filter).
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace vellanes::log {

enum class Level { Error = 1, Warn, Info, Debug, Trace };

std::string_view level_name(Level level);  // "ERROR", "WARN", ...

struct Record {
  Level level;
  std::string_view target;
  std::string_view message;
  std::chrono::system_clock::time_point time;
};

// "[2024-01-31][22:30:00][target][INFO] message", date and time in UTC, on
// one line: control characters of the target and the message are escaped
// (a line end as \n, others as \xNN or \uNNNN), so no value can forge a
// record or reach a terminal as a command.
std::string format_line(const Record& record);
std::string escape_controls(std::string_view text);

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(const Record& record, std::string_view line) = 0;
};

// Replaces the process-wide targets. Thread-safe.
void install(std::vector<std::shared_ptr<Sink>> sinks);
void uninstall();

void write(Level level, std::string_view target, std::string_view message);

inline void error(std::string_view target, std::string_view m) { write(Level::Error, target, m); }
inline void warn(std::string_view target, std::string_view m) { write(Level::Warn, target, m); }
inline void info(std::string_view target, std::string_view m) { write(Level::Info, target, m); }
inline void debug(std::string_view target, std::string_view m) { write(Level::Debug, target, m); }
inline void trace(std::string_view target, std::string_view m) { write(Level::Trace, target, m); }

// Keeps every record written while it lives; for tests. Installs itself in
// addition to the targets already installed and restores them when destroyed.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  struct Entry {
    Level level;
    std::string target;
    std::string message;
  };
  std::vector<Entry> entries() const;
  std::vector<std::string> messages() const;
  bool contains(std::string_view message) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace vellanes::log
