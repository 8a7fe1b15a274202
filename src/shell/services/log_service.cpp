#include "shell/services/log_service.hpp"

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
  explicit StreamSink(std::FILE* file) : file_(file) {}
  ~StreamSink() override {
    if (file_ != stdout) std::fclose(file_);
  }
  void write(const log::Record&, std::string_view line) override {
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fputc('\n', file_);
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
    if (auto core = core_.lock())
      (void)core->emit("log://log", json{{"level", static_cast<int>(record.level)},
                                         {"message", valid_utf8(record.message)}});
  }

 private:
  std::weak_ptr<AppCore> core_;
};

}  // namespace

Result<std::FILE*> open_log_file(const std::filesystem::path& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  const char* mode = (!ec && size > kLogFileLimit) ? "w" : "a";
  std::FILE* file = std::fopen(path.c_str(), mode);
  if (!file) return fail(fmt::format("unable to open log file {}: {}", path.string(), std::strerror(errno)));
  return file;
}

Status LogService::setup(AppHandle app) {
  const auto& dir = app.paths().log_dir;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail(fmt::format("unable to create the log folder {}: {}", dir.string(), ec.message()));
  auto named = open_log_file(dir / (app.context().package.name + ".log"));
  if (!named) return fail(named.error());
  auto logs = open_log_file(dir / "logs.log");
  if (!logs) {
    std::fclose(named.value());
    return fail(logs.error());
  }
  // The page sink holds the core only weakly: the logger outlives the application.
  log::install({std::make_shared<StreamSink>(stdout), std::make_shared<StreamSink>(named.value()),
                std::make_shared<StreamSink>(logs.value()), std::make_shared<PageSink>(app.core().weak_from_this())});
  return success();
}

bool LogService::handle(AppHandle, const std::string& command, Invocation& call) {
  if (command != "log") return false;
  const auto& args = call.arguments;
  int level = static_cast<int>(number_arg(args, "level", 3));
  if (level < 1 || level > 5) level = 3;
  std::string target = "webview";
  if (auto it = args.find("location"); it != args.end() && it->is_string()) target = "webview:" + it->get<std::string>();
  std::string message = args.contains("message") && args["message"].is_string() ? args["message"].get<std::string>() : "";
  log::write(static_cast<log::Level>(level), target, message);
  call.responder->resolve(nullptr);
  return true;
}

}  // namespace vellanes::shell::services
