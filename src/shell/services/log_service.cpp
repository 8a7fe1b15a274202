/*
 * Sets up where log records go and takes in the records the page sends. Setup prepares the folder,
 * opens two log files in it and installs four sinks: standard output, both files and the page. If
 * the folder or a file fails, it returns before installing anything. Records logged by the page
 * enter the same logger through handle, so they reach the installed sinks like the rest. The
 * stream and file sinks each hold a mutex while writing, which keeps lines from different threads
 * apart.
 */
#include "shell/services/log_service.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "shell/core/logging.hpp"
#include "shell/services/service_args.hpp"
#include "types/utf8.hpp"

namespace vellanes::shell::services {
namespace {

class StreamSink : public log::Sink {
 public:
  // The stream is borrowed: this class never closes it, so it must stay open as long as the sink.
  explicit StreamSink(std::FILE* file) : file_(file) {}
  void write(const log::Record&, std::string_view line) override {
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fputc('\n', file_);
    // Without the flush, a buffered line could be lost if the process crashed.
    std::fflush(file_);
  }

 private:
  std::mutex mutex_;
  std::FILE* file_;
};

// Sends every record to the page; the event goes out on the main loop, so a
// record written while an event is being delivered never re-enters it.
class PageSink : public log::Sink {
 public:
  explicit PageSink(std::weak_ptr<AppCore> core) : core_(std::move(core)) {}
  void write(const log::Record& record, std::string_view) override {
    // Once the core is gone the lock fails and the record is dropped for the page only.
    if (auto core = core_.lock())
      (void)core->emit("log://log", json{{"level", static_cast<int>(record.level)},
                                         {"message", valid_utf8(record.message)}});
  }

 private:
  std::weak_ptr<AppCore> core_;
};

}  // namespace

Result<std::shared_ptr<LogFile>> LogFile::open(const std::filesystem::path& path, std::uintmax_t limit) {
  // O_NOFOLLOW refuses a symbolic link as the file itself, and O_APPEND puts each write at the
  // current end, also after the file was emptied.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(fmt::format("unable to open log file {}: {}", path.string(), std::strerror(errno)));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(fmt::format("unable to open log file {}: not a regular file", path.string()));
  }
  // A file from an earlier version may be readable by others.
  ::fchmod(fd, 0600);
  std::uintmax_t size = static_cast<std::uintmax_t>(st.st_size);
  // An oversized file from an earlier run is emptied rather than rotated. If that fails, the true
  // size is kept and write_line tries again.
  if (size > limit && ::ftruncate(fd, 0) == 0) size = 0;
  // The descriptor now belongs to the LogFile, whose destructor closes it.
  return std::shared_ptr<LogFile>(new LogFile(fd, size, limit));
}

LogFile::~LogFile() { ::close(fd_); }

void LogFile::write(const log::Record&, std::string_view line) { write_line(line); }

void LogFile::write_line(std::string_view line) {
  std::string text(line);
  // The newline joins the text before writing, so a line normally goes out in one write call.
  text.push_back('\n');
  std::lock_guard lock(mutex_);
  // Checked before the line is added, so the file may pass the limit by one line. With a limit of
  // 100 and 90 bytes used, a line of 20 and its newline bring it to 111; the next call empties it
  // first.
  if (size_ > limit_ && ::ftruncate(fd_, 0) == 0) size_ = 0;
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, data, left);
    if (n < 0 && errno == EINTR) continue;
    // The rest of the line is given up silently, as a sink has nowhere to report its own failure.
    if (n <= 0) return;
    data += n;
    left -= static_cast<std::size_t>(n);
    size_ += static_cast<std::uintmax_t>(n);
  }
}

Status prepare_log_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail(fmt::format("unable to create the log folder {}: {}", dir.string(), ec.message()));
  // create_directories leaves an existing folder's mode alone, so the owner-only mode is set here
  // in both cases.
  if (::chmod(dir.c_str(), 0700) != 0)
    return fail(fmt::format("unable to protect the log folder {}: {}", dir.string(), std::strerror(errno)));
  return success();
}

Status LogService::setup(AppHandle app) {
  const auto& dir = app.paths().log_dir;
  if (auto prepared = prepare_log_folder(dir); !prepared) return prepared;
  auto named = LogFile::open(dir / (app.context().package.name + ".log"));
  if (!named) return fail(named.error());
  auto logs = LogFile::open(dir / "logs.log");
  if (!logs) return fail(logs.error());
  // The page sink holds the core only weakly: the logger outlives the application.
  log::install({std::make_shared<StreamSink>(stdout), named.value(), logs.value(),
                std::make_shared<PageSink>(app.core().weak_from_this())});
  return success();
}

bool LogService::handle(AppHandle, const std::string& command, Invocation& call) {
  if (command != "log") return false;
  const auto& args = call.arguments;
  // A level outside 1 (error) to 5 (trace), or not a number, is written at info.
  const double number = number_arg(args, "level", 3).value_or(3);
  // The fraction is cut, so 2.7 is written at 2, while 0 and 5.5 fall outside and become 3.
  const int level = number >= 1 && number <= 5 ? static_cast<int>(number) : 3;
  std::string target = "webview";
  // Two tests in one: the argument had a usable type, and it was present. Otherwise the target
  // stays plain "webview".
  if (auto location = optional_text_arg(args, "location"); location && location.value())
    target = "webview:" + *location.value();
  // The first value_or turns a wrong type into no value, the second turns no value into an empty
  // text. A log call is thus never rejected for its arguments.
  const std::string message = optional_text_arg(args, "message").value_or(std::nullopt).value_or("");
  log::write(static_cast<log::Level>(level), target, message);
  call.responder->resolve(nullptr);
  return true;
}

}  // namespace vellanes::shell::services
