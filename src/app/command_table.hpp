#pragma once
// The real command bodies, wired into the dispatcher's table.
#include "app/invoke_handler.hpp"

namespace vellanes::app {

// Every body of the fifteen commands, calling the command modules and
// serialising their results (records with snake_case keys, null for nothing).
CommandBodies production_command_bodies();

}  // namespace vellanes::app
