/*
 * Turns JSON values into the C++ types that commands take, or into the text of a refusal. Each
 * reader checks the JSON type before it extracts anything and returns the value or a bare reason;
 * integers, alone or in lists, share one range check. CommandArgs finds the member by key, hands
 * it to the matching reader and wraps a failure with the key and the command name. Credentials
 * take a separate route whose errors leave the value out.
 */
#include "app/command_args.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace vellanes::app {
namespace {

// These phrases end the refusal texts word for word, and the tests compare whole texts, so a
// change of wording here shows there too.
constexpr std::string_view kText = "a string";
constexpr std::string_view kBool = "a boolean";
constexpr std::string_view kU8 = "an integer from 0 to 255";
constexpr std::string_view kU32 = "an integer from 0 to 4294967295";
constexpr std::string_view kU64 = "an integer from 0 to 18446744073709551615";
constexpr std::string_view kBytes = "an array of bytes (integers from 0 to 255)";
constexpr std::string_view kTexts = "an array of strings";
constexpr std::string_view kCounts = "an array of integers from 0 to 18446744073709551615";

// A value of the wrong JSON type ("invalid type"), or of the right type but
// outside what the argument takes ("invalid value").
Failure mismatch(const json& value, std::string_view where, std::string_view expected,
                 bool right_type = false) {
  // `where` follows the description directly, so it brings its own leading space: " at index 1"
  // gives "integer `256` at index 1, expected ...".
  return fail(fmt::format("invalid {}: {}{}, expected {}", right_type ? "value" : "type", describe_json(value),
                          where, expected));
}

// Integers only: floats (also 5.0 and integers too large for 64 bits, which
// the JSON parser keeps as floats) are refused, as are negatives.
Result<std::uint64_t> read_unsigned(const json& value, std::uint64_t max, std::string_view where,
                                    std::string_view expected) {
  // The unsigned test has to come first, since is_number_integer is also true for unsigned values
  // and reading a large one as int64 would turn it negative.
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n <= max) return n;
  } else if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    // The sign is tested before the cast: -1 cast to uint64 would be 18446744073709551615 and pass
    // the limit of read_u64.
    if (n >= 0 && static_cast<std::uint64_t>(n) <= max) return static_cast<std::uint64_t>(n);
  }
  // Both integer kinds count as the right type here, so 256 for a byte is an "invalid value" while
  // 58.5 or "5" is an "invalid type".
  return mismatch(value, where, expected, value.is_number_integer());
}

}  // namespace

std::string describe_json(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case json::value_t::number_float: {
      const double d = value.get<double>();
      // A text such as 1e+20 already shows an exponent and stays as it is; the finite test below
      // keeps infinity from reading "inf.0".
      std::string text = fmt::format("{}", d);
      // Show that the value is a fraction-capable number even when whole.
      if (std::isfinite(d) && text.find_first_of(".eE") == std::string::npos) text += ".0";
      return fmt::format("floating point `{}`", text);
    }
    case json::value_t::string:
      // dump adds the quotes and escapes. The replace handler puts a substitute character for
      // invalid UTF-8, where the default handler would throw while an error is being reported.
      return "string " + value.dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    case json::value_t::binary:
      return "byte array";
    case json::value_t::discarded:
      break;
  }
  return "unknown value";
}

Result<std::string> read_text(const json& value) {
  if (!value.is_string()) return mismatch(value, "", kText);
  return value.get<std::string>();
}

Result<std::string_view> read_text_in_place(const json& value) {
  if (!value.is_string()) return mismatch(value, "", kText);
  // get_ref reaches the string inside the JSON value; a view of the copy that get returns would
  // dangle at once.
  return std::string_view(value.get_ref<const std::string&>());
}

Result<std::filesystem::path> read_path(const json& value) {
  if (!value.is_string()) return mismatch(value, "", kText);
  const auto& text = value.get_ref<const std::string&>();
  // A JSON text can carry an escaped NUL, and std::string keeps it, so the search covers the full
  // length and not just the part before the first NUL.
  if (text.find('\0') != std::string::npos) return fail(std::string("invalid value: a path must not contain a NUL byte"));
  return std::filesystem::path(text);
}

Result<std::vector<std::uint8_t>> read_bytes(const json& value) {
  if (!value.is_array()) return mismatch(value, "", kBytes);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // The first bad element refuses the whole array, so no partial list is returned. The limit of
    // 255 means the narrowing cast below loses nothing.
    auto byte = read_unsigned(value[i], 255, fmt::format(" at index {}", i), kU8);
    if (!byte.ok()) return fail(byte.error());
    bytes.push_back(static_cast<std::uint8_t>(byte.value()));
  }
  return bytes;
}

Result<std::uint8_t> read_u8(const json& value) {
  auto n = read_unsigned(value, 255, "", kU8);
  if (!n.ok()) return fail(n.error());
  return static_cast<std::uint8_t>(n.value());
}

Result<std::uint32_t> read_u32(const json& value) {
  auto n = read_unsigned(value, std::numeric_limits<std::uint32_t>::max(), "", kU32);
  if (!n.ok()) return fail(n.error());
  return static_cast<std::uint32_t>(n.value());
}

Result<std::uint64_t> read_u64(const json& value) {
  // The limit is the type's own maximum, so among integers only negatives are refused.
  return read_unsigned(value, std::numeric_limits<std::uint64_t>::max(), "", kU64);
}

Result<std::vector<std::uint64_t>> read_counts(const json& value) {
  if (!value.is_array()) return mismatch(value, "", kCounts);
  std::vector<std::uint64_t> counts;
  counts.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    auto n = read_unsigned(value[i], std::numeric_limits<std::uint64_t>::max(), fmt::format(" at index {}", i), kU64);
    if (!n.ok()) return fail(n.error());
    counts.push_back(n.value());
  }
  return counts;
}

Result<bool> read_bool(const json& value) {
  // Nothing is converted: 1 and "true" are refused like any other wrong type.
  if (!value.is_boolean()) return mismatch(value, "", kBool);
  return value.get<bool>();
}

Result<std::vector<std::string>> read_texts(const json& value) {
  if (!value.is_array()) return mismatch(value, "", kTexts);
  std::vector<std::string> texts;
  texts.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // The error names the element and what it should have been, not the list: ["a",1] reports
    // integer `1` at index 1.
    if (!value[i].is_string()) return mismatch(value[i], fmt::format(" at index {}", i), kText);
    texts.push_back(value[i].get<std::string>());
  }
  return texts;
}

// Credentials never appear in an error text: an `auth` value that cannot be
// read is described by its JSON type alone, since a scalar there may well be
// the password.
namespace {

// Unlike describe_json, this never includes the value. The views point at string literals, so they
// outlive the call.
std::string_view json_type_name(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "an integer";
    case json::value_t::number_float: return "a floating point number";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "a sequence";
    case json::value_t::object: return "a map";
    default: return "a value";
  }
}

Result<std::optional<std::string>> read_credential(const json& value) {
  // Null is accepted as "no credential", which differs from an empty text: that one is kept as a
  // present value.
  if (value.is_null()) return std::optional<std::string>{};
  if (!value.is_string()) return fail(fmt::format("invalid type: {}, expected a string", json_type_name(value)));
  return std::optional<std::string>{value.get<std::string>()};
}

}  // namespace

Result<commands::mqtt::Auth> read_auth(const json& value) {
  commands::mqtt::Auth auth;
  if (value.is_object()) {
    // Each pair ties a key to the field it fills. An absent key leaves its field empty, and keys
    // other than these two are ignored.
    for (auto [name, field] : {std::pair{"username", &auth.username}, std::pair{"password", &auth.password}}) {
      auto it = value.find(name);
      if (it == value.end()) continue;
      auto text = read_credential(*it);
      if (!text.ok()) return fail(text.error());
      *field = std::move(text).value();
    }
    return auth;
  }
  if (value.is_array()) {
    // Elements are read in order; a wrong element fails before a later length failure.
    constexpr std::string_view kTooShort = "invalid length {}, expected struct Auth with 2 elements";
    if (value.empty()) return fail(fmt::format(kTooShort, 0));
    auto username = read_credential(value[0]);
    if (!username.ok()) return fail(username.error());
    // The array is known not to be empty, so fewer than 2 means exactly 1. Testing this after the
    // first element makes [5] fail on its type, not its length.
    if (value.size() < 2) return fail(fmt::format(kTooShort, 1));
    auto password = read_credential(value[1]);
    if (!password.ok()) return fail(password.error());
    if (value.size() > 2) return fail(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
    auth.username = std::move(username).value();
    auth.password = std::move(password).value();
    return auth;
  }
  // json_type_name is used in place of describe_json because the refused value may itself be a
  // password.
  return fail(fmt::format("invalid type: {}, expected struct Auth", json_type_name(value)));
}

// The arguments are held by reference, so the JSON must outlive this object; a temporary passed
// here would leave the reference dangling.
CommandArgs::CommandArgs(std::string command, const json& arguments, bool bytes_payload)
    : command_(std::move(command)), arguments_(arguments), bytes_payload_(bytes_payload) {}

const json* CommandArgs::member(std::string_view key) const {
  // Any other body, such as [1,2], counts as having no members: get then reports a required key as
  // missing and gives none for an optional one.
  if (!arguments_.is_object()) return nullptr;
  auto it = arguments_.find(key);
  // The pointer leads into the caller's JSON. A member that is null still gives a pointer, which
  // lets get refuse it as a wrong type instead of calling it missing.
  return it == arguments_.end() ? nullptr : &*it;
}

std::string CommandArgs::error_for(std::string_view key, std::string_view reason) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason);
}

}  // namespace vellanes::app
