#pragma once
// Reading the arguments of a service call: the shell's checked accessors.
#include <fmt/format.h>

#include "shell/core/json_input.hpp"

namespace vellanes::shell::services {

using shell::bool_arg;
using shell::integer_arg;
using shell::number_arg;
using shell::optional_path_arg;
using shell::optional_text_arg;
using shell::path_arg;
using shell::read_path_text;
using shell::text_arg;

}  // namespace vellanes::shell::services
