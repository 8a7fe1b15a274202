#pragma once
// The one typed reader of a native command's arguments. Every command takes
// its arguments through it, so every refusal reads the same way:
//   invalid args `{key}` for command `{command}`: {reason}
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "commands/mqtt/mqtt.hpp"
#include "types/json.hpp"
#include "types/result.hpp"

namespace vellanes::app {

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {
  using inner = T;
};
}  // namespace detail

// Reads one JSON value as a given argument type. On a mismatch the error is
// the reason alone ("invalid type: floating point `58.5`, expected ..."),
// without the key and the command.
Result<std::string> read_text(const json& value);
// The same text where the arguments hold it, without a copy (a document's
// text): valid for as long as the arguments are.
Result<std::string_view> read_text_in_place(const json& value);
// A text that names a file; a NUL byte in it is refused, since the file
// system would take it as the end of the name.
Result<std::filesystem::path> read_path(const json& value);
Result<std::vector<std::uint8_t>> read_bytes(const json& value);
Result<std::uint8_t> read_u8(const json& value);
Result<std::uint32_t> read_u32(const json& value);
Result<std::uint64_t> read_u64(const json& value);
Result<bool> read_bool(const json& value);
Result<std::vector<std::string>> read_texts(const json& value);
Result<std::vector<std::uint64_t>> read_counts(const json& value);
Result<commands::mqtt::Auth> read_auth(const json& value);

// How a JSON value is named in a refusal: "null", "integer `5`",
// "floating point `58.5`", "string \"abc\"", "sequence", "map".
std::string describe_json(const json& value);

class CommandArgs {
 public:
  // `arguments` is the call's body: normally an object keyed by camelCase
  // names. When `bytes_payload` is set the call carried raw bytes instead and
  // no key can be read.
  CommandArgs(std::string command, const json& arguments, bool bytes_payload);

  const std::string& command() const { return command_; }

  // Reads the member `key` as T, one of: std::string, std::filesystem::path
  // (a text naming a file), std::vector<uint8_t>
  // (bytes), uint8_t, uint32_t, uint64_t, bool, std::vector<std::string>, std::vector<uint64_t>,
  // commands::mqtt::Auth, or std::optional of one of these (an absent key or
  // null gives none). A required key that is absent, a present null on a
  // required key, a wrong type or range, and a bytes payload are refused.
  template <class T>
  Result<T> get(std::string_view key) const;

  // "invalid args `{key}` for command `{command}`: {reason}"
  std::string error_for(std::string_view key, std::string_view reason) const;

 private:
  // The member, or nullptr when absent (or when the body is not an object).
  const json* member(std::string_view key) const;
  template <class T>
  static Result<T> read(const json& value);

  std::string command_;
  const json& arguments_;
  bool bytes_payload_;
};

template <class T>
Result<T> CommandArgs::read(const json& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    return read_text(value);
  } else if constexpr (std::is_same_v<T, std::string_view>) {
    return read_text_in_place(value);
  } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
    return read_path(value);
  } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
    return read_bytes(value);
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    return read_u8(value);
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return read_u32(value);
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return read_u64(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    return read_bool(value);
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    return read_texts(value);
  } else if constexpr (std::is_same_v<T, std::vector<std::uint64_t>>) {
    return read_counts(value);
  } else if constexpr (std::is_same_v<T, commands::mqtt::Auth>) {
    return read_auth(value);
  } else {
    static_assert(sizeof(T) == 0, "no reader for this argument type");
  }
}

template <class T>
Result<T> CommandArgs::get(std::string_view key) const {
  if (bytes_payload_) {
    return fail(error_for(key, "command " + command_ + " expected a value for key " + std::string(key) +
                                   " but the IPC call used a bytes payload"));
  }
  const json* value = member(key);
  if constexpr (detail::is_optional<T>::value) {
    using Inner = typename detail::is_optional<T>::inner;
    if (value == nullptr || value->is_null()) return T{};
    auto inner = read<Inner>(*value);
    if (!inner.ok()) return fail(error_for(key, inner.error()));
    return T{std::move(inner).value()};
  } else {
    if (value == nullptr) {
      return fail(error_for(key, "command " + command_ + " missing required key " + std::string(key)));
    }
    auto read_value = read<T>(*value);
    if (!read_value.ok()) return fail(error_for(key, read_value.error()));
    return read_value;
  }
}

}  // namespace vellanes::app
