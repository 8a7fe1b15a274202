/*
 * Writes and reads the one-line message between two starts of the program. hand_off_line builds
 * the JSON and read_hand_off checks its shape before copying anything out of it.
 */
#include "shell/services/hand_off.hpp"

#include <fmt/format.h>

#include "shell/core/json_input.hpp"
#include "types/utf8.hpp"

namespace vellanes::shell::services {

std::string hand_off_line(const HandOff& hand_off) {
  // Starts as an array so that no arguments give [] rather than null, which read_hand_off refuses.
  json args = json::array();
  // dump throws on invalid UTF-8, and arguments and folder names on Linux may be any bytes.
  for (const auto& a : hand_off.args) args.push_back(valid_utf8(a));
  // dump without an indent escapes line breaks inside texts, so the result stays on one line.
  return json{{"cwd", valid_utf8(hand_off.cwd)}, {"args", args}}.dump();
}

Result<HandOff> read_hand_off(std::string_view line) {
  auto parsed = parse_json_input(line);
  if (!parsed) return fail(parsed.error());
  const json& message = parsed.value();
  if (!message.is_object()) return fail("expected an object");
  auto args = message.find("args");
  if (args == message.end() || !args->is_array()) return fail("invalid type for args: expected an array of strings");
  HandOff out;
  for (const auto& a : *args) {
    if (!a.is_string()) return fail("invalid type for args: expected an array of strings");
    out.args.push_back(a.get<std::string>());
  }
  auto cwd = optional_text_arg(message, "cwd");
  if (!cwd) return fail(cwd.error());
  // A missing `cwd` becomes an empty text; one of the wrong type was refused above.
  out.cwd = cwd.value().value_or("");
  return out;
}

}  // namespace vellanes::shell::services
