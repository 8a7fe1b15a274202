#pragma once
// The logging service: installs the process-wide logger when it is set up.
// Targets, in order: standard output, "<package>.log" and "logs.log" in the
// log folder, and the page (event "log://log"). A file larger than 40,000
// bytes is begun anew, at start-up and while the program runs; a smaller one
// is appended to. The folder is the user's alone (0700), and so are the files
// (0600): they name the user's documents.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

#include "shell/core/app.hpp"
#include "shell/core/logging.hpp"

namespace vellanes::shell::services {

inline constexpr std::uintmax_t kLogFileLimit = 40'000;

class LogService : public Service {
 public:
  std::string_view name() const override { return "log"; }
  Status setup(AppHandle app) override;
  bool handle(AppHandle app, const std::string& command, Invocation& call) override;
};

// One log file, kept within `limit` bytes: a record written while the file is
// larger than that begins it anew (one file kept, no numbered copies).
class LogFile : public log::Sink {
 public:
  // Opens the file by the size rule; fails with the system's text.
  static Result<std::shared_ptr<LogFile>> open(const std::filesystem::path& path,
                                               std::uintmax_t limit = kLogFileLimit);
  ~LogFile() override;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  void write(const log::Record& record, std::string_view line) override;
  // Writes one line and its line end.
  void write_line(std::string_view line);

 private:
  LogFile(int fd, std::uintmax_t size, std::uintmax_t limit) : fd_(fd), size_(size), limit_(limit) {}
  std::mutex mutex_;
  int fd_;
  std::uintmax_t size_;
  std::uintmax_t limit_;
};

// Creates the log folder (with its parents) and makes it the user's alone.
Status prepare_log_folder(const std::filesystem::path& dir);

}  // namespace vellanes::shell::services
