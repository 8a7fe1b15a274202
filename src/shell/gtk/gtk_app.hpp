#pragma once
// The GTK 3 + WebKitGTK room of our shell: the event loop, the window
// "main" with its web view, the application's URI scheme serving the
// embedded files, and the command bridge into the page.
#include <memory>

#include "config/context.hpp"
#include "shell/core/app.hpp"
#include "types/result.hpp"

namespace vellanes::shell::gtk {

struct RunOptions {
  // Lets WebKitWebDriver drive the main view (test build only); off unless
  // the program was started for automation.
  bool automation = false;
};

class Application {
 public:
  virtual ~Application() = default;
  // Runs the event loop until the application exits; returns the exit status.
  virtual int run() = 0;
  virtual AppHandle handle() const = 0;
};

// Builds the application: sets the services up in registration order (a
// second instance stops here with status 0 and no window), then prepares GTK.
Result<std::unique_ptr<Application>> build_application(Builder& builder, config::ApplicationContext context,
                                                         RunOptions options);

}  // namespace vellanes::shell::gtk
