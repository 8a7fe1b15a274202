#pragma once
// JSON from outside the process: the page, the hand-off socket, files and the
// network. Such text is parsed only through here, and its fields are read only
// through the checked accessors below, so no input can throw or recurse past a
// callback or thread boundary.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "types/json.hpp"
#include "types/result.hpp"

namespace vellanes::shell {

// Deeper values are refused before they are built: copying, comparing and
// writing a JSON value recurse once per level.
inline constexpr std::size_t kMaxJsonDepth = 256;

// The deepest nesting of arrays and objects in `text`, counted without
// parsing it (strings and their escapes are skipped). Stops counting at
// `limit` + 1.
std::size_t json_nesting_depth(std::string_view text, std::size_t limit = kMaxJsonDepth);

// Parses `text`; fails with a reason for text that is not JSON or nests deeper
// than kMaxJsonDepth. Never throws.
Result<json> parse_json_input(std::string_view text);
Result<ordered_json> parse_ordered_json_input(std::string_view text);

// The checked accessors. Each reads one member of an object and fails with a
// reason naming the key; none throws whatever the value is. `args` that is
// not an object has no members.
//
// A text, required.
Result<std::string> text_arg(const json& args, std::string_view key);
// A text; absent or null gives none.
Result<std::optional<std::string>> optional_text_arg(const json& args, std::string_view key);
// A text that names a file: refused when it holds a NUL byte, which the file
// system would take as its end.
Result<std::string> path_arg(const json& args, std::string_view key);
Result<std::optional<std::string>> optional_path_arg(const json& args, std::string_view key);
// A path text as it arrives in a list or on its own.
Result<std::string> read_path_text(const json& value, std::string_view what);
// An integer, required.
Result<long long> integer_arg(const json& args, std::string_view key);
// A boolean; absent or null gives `fallback`.
Result<bool> bool_arg(const json& args, std::string_view key, bool fallback);
// A number; absent or null gives `fallback`.
Result<double> number_arg(const json& args, std::string_view key, double fallback);

}  // namespace vellanes::shell
