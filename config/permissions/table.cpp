/*
 * Turns constant lists of commands into the command permission table and writes such a table as
 * JSON. build_command_permission_table walks kGrants, makes a key from each service and command,
 * and stores one or two equal grants under it. A scoped command carries only a number, and the
 * values behind the numbers 1 to 10 are filled in at the end of the same function, so the lists
 * and that part must change together. The dump functions read a finished table and keep its order
 * of iteration in the output.
 */
#include "config/permissions/table.hpp"

#include <array>
#include <span>
#include <string_view>

#include "config/permissions/hosts.hpp"

namespace vellanes::config {
namespace {

using Names = std::span<const std::string_view>;

// What the window "main" is granted, service by service. Every grant is for
// local pages of the window "main"; a command listed under `doubled` carries
// two equal grants; `scoped` gives the scope numbers of scoped commands.
struct ScopedCommand {
  // Must be spelled exactly as in the command list of the same service, otherwise the lookup finds
  // nothing and the grant gets no scope.
  std::string_view command;
  std::uint64_t scope;
};

// Holds views only, so the arrays behind it must outlive it; the constants below do. `doubled` and
// `scoped` are consulted just for names in `commands`, so a name found only there grants nothing.
struct ServiceGrants {
  std::string_view service;
  Names commands;
  Names doubled;
  std::span<const ScopedCommand> scoped;
};

constexpr std::string_view kApp[] = {"bundle_type", "identifier", "name", "register_listener",
                                     "remove_listener", "shell_version", "version"};
constexpr std::string_view kAutostart[] = {"disable", "enable", "is_enabled"};
constexpr std::string_view kClipboard[] = {"read_text", "write_text"};
constexpr std::string_view kDialog[] = {"ask", "confirm", "message", "open", "save"};
constexpr std::string_view kEvent[] = {"emit", "emit_to", "listen", "unlisten"};
constexpr std::string_view kFs[] = {"create", "exists", "open", "read_text_file", "remove",
                                    "rename", "write", "write_file", "write_text_file"};
// "open", "write" and "write_file" share scope 4 and the other six commands have one each, so nine
// commands use the seven scopes 4 to 10.
constexpr ScopedCommand kFsScopes[] = {
    {"open", 4},   {"write", 4},  {"write_file", 4}, {"read_text_file", 5}, {"write_text_file", 6},
    {"create", 7}, {"remove", 8}, {"rename", 9},     {"exists", 10}};
constexpr std::string_view kImage[] = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::string_view kLog[] = {"log"};
constexpr std::string_view kMenu[] = {
    "append",           "create_default", "get",        "insert",
    "is_checked",       "is_enabled",     "items",      "new",
    "popup",            "prepend",        "remove",     "remove_at",
    "set_accelerator",  "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
    "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
    "set_text",         "text"};
constexpr std::string_view kOpener[] = {"open_path", "open_url", "reveal_item_in_dir"};
constexpr ScopedCommand kOpenerScopes[] = {
    {"reveal_item_in_dir", 1}, {"open_path", 2}, {"open_url", 3}};
constexpr std::string_view kPath[] = {"basename", "dirname",   "extname", "is_absolute",
                                      "join",     "normalize", "resolve", "resolve_directory"};
constexpr std::string_view kProcess[] = {"exit", "restart"};
constexpr std::string_view kResources[] = {"close"};
constexpr std::string_view kStore[] = {"clear", "delete", "entries", "get",    "get_store",
                                       "has",   "keys",   "length",  "load",   "reload",
                                       "reset", "save",   "set",     "values"};
constexpr std::string_view kTray[] = {"get_by_id",   "new",
                                      "remove_by_id", "set_icon",
                                      "set_icon_as_template", "set_menu",
                                      "set_show_menu_on_left_click", "set_temp_dir_path",
                                      "set_title",   "set_tooltip",
                                      "set_visible"};
constexpr std::string_view kUpdater[] = {"check", "download", "download_and_install", "install"};
constexpr std::string_view kWebview[] = {"get_all_webviews", "internal_toggle_devtools", "print",
                                         "webview_position", "webview_size"};
constexpr std::string_view kWindowState[] = {"filename", "restore_state", "save_window_state"};
constexpr std::string_view kWindow[] = {
    "available_monitors", "current_monitor",  "cursor_position",  "get_all_windows",
    "inner_position",     "inner_size",       "internal_toggle_maximize", "is_always_on_top",
    "is_closable",        "is_decorated",     "is_enabled",       "is_focused",
    "is_fullscreen",      "is_maximizable",   "is_maximized",     "is_minimizable",
    "is_minimized",       "is_resizable",     "is_visible",       "monitor_from_point",
    "outer_position",     "outer_size",       "primary_monitor",  "scale_factor",
    "set_always_on_top",  "set_closable",     "set_decorations",  "set_focus",
    "set_maximizable",    "set_minimizable",  "set_position",     "set_resizable",
    "set_size",           "set_title_bar_style", "start_dragging", "theme",
    "title"};
// These ten names also stand in kWindow. Removing one here leaves its command with a single grant,
// while removing it only from kWindow takes the command away.
constexpr std::string_view kWindowDoubled[] = {
    "current_monitor", "inner_size",     "is_always_on_top", "is_closable", "is_decorated",
    "is_maximizable",  "is_minimizable", "is_resizable",     "outer_position", "scale_factor"};

// "event" and "updater" pass their own command list as `doubled`, so each of their commands gets
// two grants. The service names have no "core:" prefix, unlike the record keys of the catalogue:
// "event" here is "core:event" there.
const ServiceGrants kGrants[] = {
    {"app", kApp, {}, {}},
    {"autostart", kAutostart, {}, {}},
    {"clipboard-manager", kClipboard, {}, {}},
    {"dialog", kDialog, {}, {}},
    {"event", kEvent, kEvent, {}},
    {"fs", kFs, {}, kFsScopes},
    {"image", kImage, {}, {}},
    {"log", kLog, {}, {}},
    {"menu", kMenu, {}, {}},
    {"opener", kOpener, {}, kOpenerScopes},
    {"path", kPath, {}, {}},
    {"process", kProcess, {}, {}},
    {"resources", kResources, {}, {}},
    {"store", kStore, {}, {}},
    {"tray", kTray, {}, {}},
    {"updater", kUpdater, kUpdater, {}},
    {"webview", kWebview, {}, {}},
    {"window-state", kWindowState, {}, {}},
    {"window", kWindow, kWindowDoubled, {}},
};

// Compares exact names one by one. An empty list gives false, which is how most services end up
// with single grants.
bool contains(Names names, std::string_view name) {
  for (auto n : names)
    if (n == name) return true;
  return false;
}

// The first match wins. No match means a grant without a scope number, which is different from a
// reference to an empty scope.
std::optional<std::uint64_t> scope_for(std::span<const ScopedCommand> scoped,
                                       std::string_view command) {
  for (const auto& s : scoped)
    if (s.command == command) return s.scope;
  return std::nullopt;
}

// Path and address patterns differ in the name of their single field, "path" or "url", and the
// pattern text is stored unchanged.
json path_value(std::string_view pattern) { return json{{"path", std::string(pattern)}}; }
json url_value(std::string pattern) { return json{{"url", std::move(pattern)}}; }

// A local context becomes the bare string "local". A remote one becomes an object such as
// {"remote":{"url":...}}, so a reader has to accept both shapes.
ordered_json dump_context(const CallerContext& context) {
  if (context.is_local()) return "local";
  return ordered_json{{"remote", ordered_json{{"url", context.url_pattern}}}};
}

// An empty list of grants gives [] and not null, because the result starts as an array.
ordered_json dump_grants(const std::vector<CommandGrant>& grants) {
  ordered_json list = ordered_json::array();
  for (const auto& g : grants) {
    ordered_json item = ordered_json::object();
    // Left out when absent, while empty pattern lists are still written as [].
    if (g.scope_ref) item["scope_ref"] = *g.scope_ref;
    item["window_patterns"] = g.window_patterns;
    item["webview_patterns"] = g.webview_patterns;
    item["context"] = dump_context(g.context);
    list.push_back(std::move(item));
  }
  return list;
}

// Both lists are always written, even when empty, and keep the order of their values.
ordered_json dump_scope(const CommandScope& scope) {
  ordered_json allow = ordered_json::array();
  for (const auto& v : scope.allow_values) allow.push_back(ordered_json(v));
  ordered_json deny = ordered_json::array();
  for (const auto& v : scope.deny_values) deny.push_back(ordered_json(v));
  return ordered_json{{"allow_values", std::move(allow)}, {"deny_values", std::move(deny)}};
}

}  // namespace

// The 8 covers the seven characters of "plugin:" and the "|". For "fs" and "write_text_file" that
// reserves 8 + 2 + 15 = 25, the exact length of "plugin:fs|write_text_file".
std::string command_key(std::string_view service, std::string_view command) {
  std::string key;
  key.reserve(8 + service.size() + command.size());
  key.append("plugin:").append(service).append("|").append(command);
  return key;
}

CommandPermissionTable build_command_permission_table() {
  CommandPermissionTable table;
  for (const auto& service : kGrants) {
    for (auto command : service.commands) {
      CommandGrant grant;
      // For "write_text_file" in "fs" this gives 6, and for "log" it stays empty.
      grant.scope_ref = scope_for(service.scoped, command);
      grant.window_patterns = {"main"};
      grant.context = CallerContext::make_local();
      std::vector<CommandGrant> grants{grant};
      // The copy is equal in every field, including the scope number, so it repeats the grant
      // without widening it.
      if (contains(service.doubled, command)) grants.push_back(grant);
      table.allowed_keys.emplace(command_key(service.service, command), std::move(grants));
    }
  }

  // Scope 1 to 10: the opener's three, then the file system's seven.
  table.command_scopes[1].allow_values = {url_value("*")};
  table.command_scopes[2].allow_values = {path_value("**")};
  auto& own_sites = table.command_scopes[3].allow_values;
  for (auto host : hosts::kOpenerHosts)
    own_sites.push_back(url_value("https://" + std::string(host) + "/*"));
  // The bounds must match the numbers in kFsScopes. A new number there needs a wider range here,
  // or its grant would refer to a scope without values.
  for (std::uint64_t n = 4; n <= 10; ++n) table.command_scopes[n].allow_values = {path_value("**")};

  table.check_app_commands = false;
  return table;
}

// Each part starts as an empty object, so a table without denied keys or global scopes still
// prints {} for them. The assignments at the end set the order of the top-level fields, since
// ordered_json keeps insertion order.
ordered_json dump_command_permission_table(const CommandPermissionTable& table) {
  ordered_json out = ordered_json::object();
  ordered_json allowed = ordered_json::object();
  for (const auto& [key, grants] : table.allowed_keys) allowed[key] = dump_grants(grants);
  ordered_json denied = ordered_json::object();
  for (const auto& [key, grants] : table.denied_keys) denied[key] = dump_grants(grants);
  ordered_json scopes = ordered_json::object();
  // JSON object keys are strings, so scope 3 is found under "3", while "scope_ref" in a grant
  // remains a number.
  for (const auto& [number, scope] : table.command_scopes)
    scopes[std::to_string(number)] = dump_scope(scope);
  ordered_json global = ordered_json::object();
  for (const auto& [service, scope] : table.global_scopes) global[service] = dump_scope(scope);
  out["allowed_keys"] = std::move(allowed);
  out["denied_keys"] = std::move(denied);
  out["command_scopes"] = std::move(scopes);
  out["global_scopes"] = std::move(global);
  out["check_app_commands"] = table.check_app_commands;
  return out;
}

}  // namespace vellanes::config
