/*
 * The setup hook of the application. Error reporting is started before the command-line arguments
 * are processed, so it is already in place when a document named there is handled.
 */
#include "app/run.hpp"
#include "file_handler/file_handler.hpp"
#include "sentry/sentry.hpp"
#include "shell/core/logging.hpp"
#include "shell/services/single_instance.hpp"

namespace vellanes::app {
namespace {
constexpr std::string_view kTarget = "vellane_lib::app";
}

Status setup_app(shell::AppHandle app) {
  log::info(kTarget, "Setup");
  sentry::init_error_reporting(app);
  log::info(kTarget, "🚀 APP - Application setup phase");
  log::info(kTarget, "🖥️ APP - Windows/Linux configuration");
  file_handler::process_cli_arguments(app, shell::services::process_arguments());
  log::info(kTarget, "🏁 APP - Setup completed successfully");
  // No branch above leads to a failure status.
  return success();
}

}  // namespace vellanes::app
