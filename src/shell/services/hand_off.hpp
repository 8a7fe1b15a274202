#pragma once
// The message a second start sends to the running instance over the
// single-instance socket: one line of JSON, {"cwd": text, "args": [texts]}.
#include <string>
#include <string_view>
#include <vector>

#include "types/result.hpp"

namespace vellanes::shell::services {

struct HandOff {
  std::vector<std::string> args;
  std::string cwd;
};

// The line as the second start writes it, without its newline.
std::string hand_off_line(const HandOff& hand_off);

// Reads one line; anything else than the shape above (not JSON, too deeply
// nested, a member of another type) is refused with the reason.
Result<HandOff> read_hand_off(std::string_view line);

}  // namespace vellanes::shell::services
