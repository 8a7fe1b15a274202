#pragma once
// The logging service: installs the process-wide logger when it is set up.
// Targets, in order: standard output, "<package>.log" and "logs.log" in the
// log folder, and the page (event "log://log"). A file larger than 40,000
// bytes at start-up is replaced; a smaller one is appended to.
#include <cstdint>
#include <filesystem>

#include "shell/core/app.hpp"

namespace vellanes::shell::services {

inline constexpr std::uintmax_t kLogFileLimit = 40'000;

class LogService : public Service {
 public:
  std::string_view name() const override { return "log"; }
  Status setup(AppHandle app) override;
  bool handle(AppHandle app, const std::string& command, Invocation& call) override;
};

// Opens one log file by the size rule; fails with the system's text.
Result<std::FILE*> open_log_file(const std::filesystem::path& path);

}  // namespace vellanes::shell::services
