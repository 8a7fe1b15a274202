#pragma once
// The program's native commands: one row each, name, mode and body.
#include "app/invoke_handler.hpp"

namespace vellanes::app {

// The fifteen commands of the bridge, then the two of the broker password.
const CommandTable& command_table();

}  // namespace vellanes::app
