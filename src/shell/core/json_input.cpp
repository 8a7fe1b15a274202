/*
 * Measures how deeply a text nests before it is parsed, then lets callers take typed values out of
 * the result. Both parse functions share one template, so the depth limit and the failure texts
 * are the same for either key order. The accessors share one lookup that yields a null pointer for
 * an absent key; each decides whether absence is a failure, an empty optional or the fallback, and
 * tests the type before converting.
 */
#include "shell/core/json_input.hpp"

#include <cmath>

#include <fmt/format.h>

namespace vellanes::shell {
namespace {

template <class J>
Result<J> parse_checked(std::string_view text) {
  // Must run before the parser, which builds the nested value: 256 levels pass, 257 are refused.
  if (json_nesting_depth(text) > kMaxJsonDepth)
    return fail(fmt::format("JSON nested deeper than {} levels", kMaxJsonDepth));
  // With exceptions off, bad text yields a discarded value, which has to be caught before any use.
  J value = J::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return fail("not valid JSON");
  return value;
}

const json* member(const json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

Failure missing(std::string_view key) { return fail(fmt::format("missing required key {}", key)); }
Failure wrong_type(std::string_view key, std::string_view expected) {
  return fail(fmt::format("invalid type for {}: expected {}", key, expected));
}

}  // namespace

// Brackets are counted, not matched, so `[}` passes here and is left to the parser. `[[1],[2]]`
// gives 2, and `{"a":"[["}` gives 1.
std::size_t json_nesting_depth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      // An escape covers one character: in `"\\"` the second backslash is used up, so the quote
      // after it ends the string.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > deepest) {
          deepest = depth;
          if (deepest > limit) return deepest;
        }
        break;
      case ']':
      case '}':
        // A stray closer at depth 0 would wrap the unsigned counter and spoil the count.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return deepest;
}

Result<json> parse_json_input(std::string_view text) { return parse_checked<json>(text); }
Result<ordered_json> parse_ordered_json_input(std::string_view text) { return parse_checked<ordered_json>(text); }

Result<std::string> text_arg(const json& args, std::string_view key) {
  const json* value = member(args, key);
  if (!value) return missing(key);
  if (!value->is_string()) return wrong_type(key, "a string");
  return value->get<std::string>();
}

Result<std::optional<std::string>> optional_text_arg(const json& args, std::string_view key) {
  const json* value = member(args, key);
  if (!value || value->is_null()) return std::optional<std::string>{};
  if (!value->is_string()) return wrong_type(key, "a string");
  return std::optional<std::string>{value->get<std::string>()};
}

Result<std::string> read_path_text(const json& value, std::string_view what) {
  if (!value.is_string()) return wrong_type(what, "a string");
  const auto& text = value.get_ref<const std::string&>();
  if (text.find('\0') != std::string::npos)
    return fail(fmt::format("invalid value for {}: a path must not contain a NUL byte", what));
  return text;
}

Result<std::string> path_arg(const json& args, std::string_view key) {
  const json* value = member(args, key);
  if (!value) return missing(key);
  return read_path_text(*value, key);
}

Result<std::optional<std::string>> optional_path_arg(const json& args, std::string_view key) {
  const json* value = member(args, key);
  if (!value || value->is_null()) return std::optional<std::string>{};
  auto path = read_path_text(*value, key);
  if (!path) return fail(path.error());
  return std::optional<std::string>{std::move(path).value()};
}

Result<long long> integer_arg(const json& args, std::string_view key) {
  const json* value = member(args, key);
  if (!value) return missing(key);
  // Comes first because unsigned values also count as integers: 9223372036854775808 would pass the
  // next test and not fit a long long. A fraction such as 1.0 is refused there.
  if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
    return fail(fmt::format("invalid value for {}: out of range", key));
  if (!value->is_number_integer()) return wrong_type(key, "an integer");
  return value->get<long long>();
}

Result<bool> bool_arg(const json& args, std::string_view key, bool fallback) {
  const json* value = member(args, key);
  if (!value || value->is_null()) return fallback;
  if (!value->is_boolean()) return wrong_type(key, "a boolean");
  return value->get<bool>();
}

Result<double> number_arg(const json& args, std::string_view key, double fallback) {
  const json* value = member(args, key);
  if (!value || value->is_null()) return fallback;
  if (!value->is_number()) return wrong_type(key, "a number");
  const double number = value->get<double>();
  // A value built in code can hold NaN or an infinity; it fails instead of giving the fallback.
  if (!std::isfinite(number)) return fail(fmt::format("invalid value for {}: not a finite number", key));
  return number;
}

}  // namespace vellanes::shell
