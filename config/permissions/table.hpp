#pragma once
// The command permission table: the service command keys the interface may
// call, each with the grants that admit it, and the scope values the grants
// refer to. Built once from constant data, read-only afterwards.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "types/json.hpp"

namespace vellanes::config {

// The kind of calling page a grant admits: one the application serves itself
// (local) or a page whose address matches `url_pattern` (remote).
struct CallerContext {
  enum class Kind { local, remote };
  Kind kind = Kind::local;
  std::string url_pattern;  // remote only

  static CallerContext make_local() { return {}; }
  static CallerContext make_remote(std::string pattern) {
    return {Kind::remote, std::move(pattern)};
  }
  bool is_local() const { return kind == Kind::local; }
  bool operator==(const CallerContext&) const = default;
};

struct CommandGrant {
  std::optional<std::uint64_t> scope_ref;    // key in `command_scopes`
  std::vector<std::string> window_patterns;  // label patterns
  std::vector<std::string> webview_patterns;
  CallerContext context;
  bool operator==(const CommandGrant&) const = default;
};

// Scope values are JSON objects such as {"url": "..."} or {"path": "..."}.
struct CommandScope {
  std::vector<json> allow_values;
  std::vector<json> deny_values;
  bool operator==(const CommandScope&) const = default;
};

// Maps with text keys run in byte order of the keys (std::string compares
// its characters as unsigned bytes).
class CommandPermissionTable {
 public:
  std::map<std::string, std::vector<CommandGrant>> allowed_keys;
  std::map<std::string, std::vector<CommandGrant>> denied_keys;
  std::map<std::uint64_t, CommandScope> command_scopes;
  std::map<std::string, CommandScope> global_scopes;
  bool check_app_commands = false;
};

// "plugin:" + service + "|" + command.
std::string command_key(std::string_view service, std::string_view command);

// The table that the window "main" is granted. Fixed data; cannot fail.
CommandPermissionTable build_command_permission_table();

// The table as JSON, fields in declaration order; scope numbers become texts.
ordered_json dump_command_permission_table(const CommandPermissionTable& table);

}  // namespace vellanes::config
