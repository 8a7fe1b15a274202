#pragma once
#include "shell/core/app.hpp"

namespace vellanes::app {

// Assembles the whole application and runs the window event loop.
// Returns the process's exit status.
int run();

// The setup hook: error reporting, then the command-line document.
Status setup_app(shell::AppHandle app);

}  // namespace vellanes::app
