#pragma once
// The document named on the command line, kept until the interface takes it.
#include <mutex>
#include <optional>
#include <string>

namespace vellanes {

struct AppState {
  std::mutex mutex;
  std::optional<std::string> startup_file;
};

}  // namespace vellanes
