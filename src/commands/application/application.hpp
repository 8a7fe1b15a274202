#pragma once
// The window and start-up-document commands.
#include <optional>
#include <string>

#include "shell/core/window.hpp"
#include "types/app_state.hpp"
#include "types/result.hpp"

namespace vellanes::commands::application {

Status show_window(shell::Window& window);
std::optional<std::string> get_startup_file(AppState& state);

}  // namespace vellanes::commands::application
