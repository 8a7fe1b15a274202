/*
 * Implements two commands: one brings a window to the front, the other hands the start-up
 * document's path to its caller. Both write their progress to the log under one target, and the
 * tests compare those lines literally, so a changed text has to be changed there too.
 */
#include "commands/application/application.hpp"

#include <fmt/format.h>

#include "shell/core/logging.hpp"

namespace vellanes::commands::application {
namespace {

constexpr std::string_view kTarget = "vellane_lib::commands::application";

// A path between double quotes, backslashes and double quotes escaped.
std::string quoted_form(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // The path a\b"c comes out as "a\\b\"c", outer quotes included.
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

// Shows first and focuses second, stopping at the first refusal. The error returned carries the
// same text as the first error line logged.
Status show_window(shell::Window& window) {
  log::debug(kTarget, "🪟 APPLICATION - Showing and focusing window");

  if (auto shown = window.show(); !shown.ok()) {
    std::string message = fmt::format("Failed to show window: {}", shown.error());
    log::error(kTarget, fmt::format("❌ APPLICATION - {}", message));
    log::error(kTarget, "❌ APPLICATION - Window might be in an invalid state or already destroyed");
    return fail(std::move(message));
  }
  log::info(kTarget, "✅ APPLICATION - Window made visible");

  // A refused focus is reported as a failure although the window has already been shown, and it is
  // not hidden again.
  if (auto focused = window.set_focus(); !focused.ok()) {
    std::string message = fmt::format("Failed to focus window: {}", focused.error());
    log::error(kTarget, fmt::format("❌ APPLICATION - {}", message));
    log::error(kTarget, "❌ APPLICATION - Window manager might be blocking automatic focus");
    return fail(std::move(message));
  }
  log::info(kTarget, "✅ APPLICATION - Focus set on window");
  log::info(kTarget, "🎯 APPLICATION - Window shown and focused successfully");
  return success();
}

// Returns a copy of the pending path and then clears it, so a later call gets nullopt until
// startup_file is set again.
std::optional<std::string> get_startup_file(AppState& state) {
  log::debug(kTarget, "🔍 APPLICATION - Retrieving startup file");

  std::optional<std::string> file;
  {
    // The lock covers the copy alone; formatting and logging happen after its release.
    std::lock_guard lock(state.mutex);
    file = state.startup_file;
  }
  log::debug(kTarget, fmt::format("📄 APPLICATION - File found: {}",
                                  file ? fmt::format("Some({})", quoted_form(*file)) : std::string("None")));

  if (file) {
    {
      std::lock_guard lock(state.mutex);
      state.startup_file.reset();
    }
    log::debug(kTarget, "🗑️ APPLICATION - File removed from state after retrieval");
    log::info(kTarget, "✅ APPLICATION - Startup file processed successfully");
  } else {
    log::debug(kTarget, "ℹ️ APPLICATION - No startup file pending");
  }
  return file;
}

}  // namespace vellanes::commands::application
