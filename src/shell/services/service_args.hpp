#pragma once
// Reading the arguments of a service call.
#include <string>

#include <fmt/format.h>

#include "types/json.hpp"
#include "types/result.hpp"

namespace vellanes::shell::services {

inline Result<std::string> text_arg(const json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end()) return fail(fmt::format("missing required key {}", key));
  if (!it->is_string()) return fail(fmt::format("invalid type for {}: expected a string", key));
  return it->get<std::string>();
}

inline Result<long long> integer_arg(const json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end()) return fail(fmt::format("missing required key {}", key));
  if (!it->is_number_integer()) return fail(fmt::format("invalid type for {}: expected an integer", key));
  return it->get<long long>();
}

inline bool bool_arg(const json& args, const char* key, bool fallback) {
  auto it = args.find(key);
  return it != args.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

inline double number_arg(const json& args, const char* key, double fallback) {
  auto it = args.find(key);
  return it != args.end() && it->is_number() ? it->get<double>() : fallback;
}

}  // namespace vellanes::shell::services
