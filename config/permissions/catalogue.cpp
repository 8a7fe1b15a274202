/*
 * Builds the catalogue of permissions that the services offer, as records of named entries and
 * groups, and writes it out as JSON on request. The command names sit in static arrays;
 * build_permission_catalogue turns them into records, in one way for services made of allow/deny
 * pairs and in another for the file system, which adds bundles, folder scopes and access sets.
 * Groups refer to their members by identifier text only, so the arrays and the code that composes
 * identifiers must agree on spelling. Lookups answer null for an unknown name.
 */
#include "config/permissions/catalogue.hpp"

#include <array>
#include <cassert>
#include <span>
#include <string_view>
#include <utility>

namespace vellanes::config {
namespace {

using Names = std::span<const std::string_view>;

// ---------------------------------------------------------------------------
// Services whose records are nothing but allow/deny pairs and a default group.
// `commands` are all of the service's commands; `defaults` those whose allow
// entries form the default group, in member order.

// General services.
constexpr std::string_view kAutostart[] = {"enable", "disable", "is_enabled"};
constexpr std::string_view kClipboard[] = {"clear",      "read_image",  "read_text",
                                           "write_html", "write_image", "write_text"};
// Serves as command list and as default group at once, so its order is also the member order of
// the group: "allow-ask" first, "allow-open" last.
constexpr std::string_view kDialog[] = {"ask", "confirm", "message", "save", "open"};
constexpr std::string_view kLog[] = {"log"};
constexpr std::string_view kOpener[] = {"open_url", "reveal_item_in_dir", "open_path"};
// "open_path" is left out, so it needs "allow-open-path" in addition to the default group.
constexpr std::string_view kOpenerDefaults[] = {"open_url", "reveal_item_in_dir"};
constexpr std::string_view kOs[] = {"arch",    "exe_extension", "family",  "locale",
                                    "os_type", "platform",      "version", "hostname"};
// All of the service's commands except "hostname", which has to be allowed by its own entry.
constexpr std::string_view kOsDefaults[] = {"arch",    "exe_extension", "family", "locale",
                                            "os_type", "platform",      "version"};
constexpr std::string_view kProcess[] = {"exit", "restart"};
constexpr std::string_view kStore[] = {"load",  "get_store", "set",  "get",    "has",
                                       "delete", "clear",    "reset", "keys",  "values",
                                       "entries", "length",  "reload", "save"};
constexpr std::string_view kUpdater[] = {"check", "download", "install", "download_and_install"};
constexpr std::string_view kWindowState[] = {"filename", "restore_state", "save_window_state"};

// Built-in services.
constexpr std::string_view kCoreApp[] = {
    "version",     "name",     "shell_version",       "identifier",
    "bundle_type", "register_listener", "remove_listener", "app_show",
    "app_hide",    "default_window_icon", "fetch_data_store_identifiers", "remove_data_store",
    "set_app_theme", "set_dock_visibility"};
// Seven of the fourteen commands. The rest, such as "app_hide" or "remove_data_store", are reached
// only through their own allow entries.
constexpr std::string_view kCoreAppDefaults[] = {"version",     "name",
                                                 "shell_version", "identifier",
                                                 "bundle_type", "register_listener",
                                                 "remove_listener"};
constexpr std::string_view kCoreEvent[] = {"listen", "unlisten", "emit", "emit_to"};
constexpr std::string_view kCoreImage[] = {"new", "from_bytes", "from_path", "rgba", "size"};
constexpr std::string_view kCoreMenu[] = {
    "new",        "append",          "prepend",      "insert",
    "remove",     "remove_at",       "items",        "get",
    "popup",      "create_default",  "set_as_app_menu", "set_as_window_menu",
    "text",       "set_text",        "is_enabled",   "set_enabled",
    "set_accelerator", "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp",
    "is_checked", "set_checked",     "set_icon"};
constexpr std::string_view kCorePath[] = {"resolve_directory", "resolve", "normalize", "join",
                                          "dirname",           "extname", "basename",  "is_absolute"};
constexpr std::string_view kCoreResources[] = {"close"};
constexpr std::string_view kCoreTray[] = {
    "new",         "get_by_id",    "remove_by_id",      "set_icon",
    "set_menu",    "set_tooltip",  "set_title",         "set_visible",
    "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"};
constexpr std::string_view kCoreWebview[] = {
    "clear_all_browsing_data", "create_webview",         "create_webview_window",
    "get_all_webviews",        "internal_toggle_devtools", "print",
    "reparent",                "set_webview_auto_resize", "set_webview_background_color",
    "set_webview_focus",       "set_webview_position",   "set_webview_size",
    "set_webview_zoom",        "webview_close",          "webview_hide",
    "webview_position",        "webview_show",           "webview_size"};
// Four of the eighteen commands; creating, moving or closing a web view is not among them.
constexpr std::string_view kCoreWebviewDefaults[] = {"get_all_webviews", "webview_position",
                                                     "webview_size", "internal_toggle_devtools"};
constexpr std::string_view kCoreWindow[] = {
    // is_
    "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
    "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
    "is_resizable", "is_visible",
    // set_
    "set_always_on_bottom", "set_always_on_top", "set_background_color", "set_badge_count",
    "set_badge_label", "set_closable", "set_content_protected", "set_cursor_grab",
    "set_cursor_icon", "set_cursor_position", "set_cursor_visible", "set_decorations",
    "set_effects", "set_enabled", "set_focus", "set_focusable", "set_fullscreen", "set_icon",
    "set_ignore_cursor_events", "set_max_size", "set_maximizable", "set_min_size",
    "set_minimizable", "set_overlay_icon", "set_position", "set_progress_bar", "set_resizable",
    "set_shadow", "set_simple_fullscreen", "set_size", "set_size_constraints",
    "set_skip_taskbar", "set_theme", "set_title", "set_title_bar_style",
    "set_visible_on_all_workspaces",
    // others
    "available_monitors", "center", "close", "create", "current_monitor", "cursor_position",
    "destroy", "get_all_windows", "hide", "inner_position", "inner_size",
    "internal_toggle_maximize", "maximize", "minimize", "monitor_from_point", "outer_position",
    "outer_size", "primary_monitor", "request_user_attention", "scale_factor", "show",
    "start_dragging", "start_resize_dragging", "theme", "title", "toggle_maximize",
    "unmaximize", "unminimize"};
// Contains no "set_" command, so "set_title", for example, needs "allow-set-title" besides the
// default group.
constexpr std::string_view kCoreWindowDefaults[] = {
    "get_all_windows", "scale_factor",    "inner_position",  "outer_position",
    "inner_size",      "outer_size",      "is_fullscreen",   "is_minimized",
    "is_maximized",    "is_focused",      "is_decorated",    "is_resizable",
    "is_maximizable",  "is_minimizable",  "is_closable",     "is_visible",
    "is_enabled",      "title",           "current_monitor", "primary_monitor",
    "monitor_from_point", "available_monitors", "cursor_position", "theme",
    "is_always_on_top", "internal_toggle_maximize"};

// Input of build_pair_record. The two spans only view the arrays above and own nothing, which
// works because those arrays live as long as the program.
struct PairService {
  std::string_view key;
  Names commands;
  // Has to be a subset of `commands`: allow_group composes "allow-" members from this list, but
  // add_pairs creates entries only for `commands`. A name found only here would give the group a
  // member without an entry.
  Names defaults;
};

// Yields a default group that exists but has no members. For "clipboard-manager" that means each
// of its six commands must be allowed by name.
constexpr Names kNone{};

// One row makes one record. "process" with its two commands gives four entries, "allow-exit",
// "deny-exit", "allow-restart" and "deny-restart", and a default group of the two allow entries.
// Keys must be unique, since insert() asserts it.
const PairService kPairServices[] = {
    {"autostart", kAutostart, kAutostart},
    {"clipboard-manager", kClipboard, kNone},
    {"core:app", kCoreApp, kCoreAppDefaults},
    {"core:event", kCoreEvent, kCoreEvent},
    {"core:image", kCoreImage, kCoreImage},
    {"core:menu", kCoreMenu, kCoreMenu},
    {"core:path", kCorePath, kCorePath},
    {"core:resources", kCoreResources, kCoreResources},
    {"core:tray", kCoreTray, kCoreTray},
    {"core:webview", kCoreWebview, kCoreWebviewDefaults},
    {"core:window", kCoreWindow, kCoreWindowDefaults},
    {"dialog", kDialog, kDialog},
    {"log", kLog, kLog},
    {"opener", kOpener, kOpenerDefaults},
    {"os", kOs, kOsDefaults},
    {"process", kProcess, kProcess},
    {"store", kStore, kStore},
    {"updater", kUpdater, kUpdater},
    {"window-state", kWindowState, kWindowState},
};

// The default group of "core": the default groups of the built-in services.
constexpr std::string_view kCoreDefaults[] = {
    "core:path:default",   "core:event:default", "core:window:default",
    "core:webview:default", "core:app:default",  "core:image:default",
    "core:resources:default", "core:menu:default", "core:tray:default"};

// ---------------------------------------------------------------------------
// The file system.

constexpr std::string_view kFsCommands[] = {
    "copy_file", "create",    "exists",         "fstat",          "ftruncate",
    "lstat",     "mkdir",     "open",           "read",           "read_dir",
    "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next",
    "remove",    "rename",    "seek",           "size",           "stat",
    "truncate",  "unwatch",   "watch",          "write",          "write_file",
    "write_text_file"};

// Allow entries that allow more than their own command.
constexpr std::string_view kFsAllowLines[] = {"read_text_file_lines", "read_text_file_lines_next"};
// Becomes the command list of "allow-write-file". The entry's own command comes first, and the
// tests rely on that place.
constexpr std::string_view kFsAllowWriteFile[] = {"write_file", "open", "write"};

// A named set of commands that becomes a single entry. Access sets refer to bundles by this
// identifier.
struct Bundle {
  std::string_view identifier;
  Names commands;
};

// Does not include "size"; among the bundles only "read-meta" lists it.
constexpr std::string_view kReadAll[] = {
    "read_dir", "read_file", "read", "open", "read_text_file", "read_text_file_lines",
    "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists", "watch", "unwatch"};
constexpr std::string_view kReadDirs[] = {"read_dir", "stat", "lstat", "fstat", "exists"};
// The list of "read-all" without "read_dir", "watch" and "unwatch".
constexpr std::string_view kReadFiles[] = {
    "read_file", "read", "open", "read_text_file", "read_text_file_lines",
    "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists"};
// The list of "read-dirs" with "size" added.
constexpr std::string_view kReadMeta[] = {"read_dir", "stat", "lstat", "fstat", "exists", "size"};
constexpr std::string_view kReadAppDirs[] = {
    "read_dir", "read_file", "read_text_file", "read_text_file_lines",
    "read_text_file_lines_next", "exists", "scope-app-recursive"};
constexpr std::string_view kCreateAppDirs[] = {"mkdir", "scope-app-index"};
// The list of "write-files" with "mkdir" added. A command that belongs in both has to be entered
// in both arrays, as neither is derived from the other.
constexpr std::string_view kWriteAll[] = {"mkdir", "create", "copy_file", "remove", "rename",
                                          "truncate", "ftruncate", "write", "write_file",
                                          "write_text_file"};
constexpr std::string_view kWriteFiles[] = {"create", "copy_file", "remove", "rename",
                                            "truncate", "ftruncate", "write", "write_file",
                                            "write_text_file"};

// The identifiers are referred to as text in kAccessSets and kFsDefaults, so renaming a bundle
// means changing those as well.
const Bundle kFsBundles[] = {
    {"read-all", kReadAll},
    {"read-dirs", kReadDirs},
    {"read-files", kReadFiles},
    {"read-meta", kReadMeta},
    {"read-app-specific-dirs-recursive", kReadAppDirs},
    {"create-app-specific-dirs", kCreateAppDirs},
    {"write-all", kWriteAll},
    {"write-files", kWriteFiles},
};

constexpr std::string_view kFsEmpty[] = {"scope", "deny-webview-data-linux",
                                         "deny-webview-data-windows"};

// The 24 base folders; the stem of a folder is its variable without "$", in
// lower case.
constexpr std::string_view kBaseFolders[] = {
    "$APPCACHE", "$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPLOG", "$AUDIO",
    "$CACHE",    "$CONFIG",    "$DATA",    "$DESKTOP",      "$DOCUMENT", "$DOWNLOAD",
    "$EXE",      "$FONT",      "$HOME",    "$LOCALDATA",    "$LOG",    "$PICTURE",
    "$PUBLIC",   "$RESOURCE",  "$RUNTIME", "$TEMP",         "$TEMPLATE", "$VIDEO"};
// The application folders, in the order in which "scope-app" lists them.
constexpr std::string_view kAppFolders[] = {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA",
                                            "$APPCACHE", "$APPLOG"};
// Stands for the five application folders taken together. It is no folder's own stem, so
// "scope-app" does not clash with "scope-appdata" and the like.
constexpr std::string_view kAppStem = "app";

// The access sets: six per directory word.
struct AccessSet {
  std::string_view suffix;
  std::string_view commands;    // a command bundle
  std::string_view scope_kind;  // appended to "scope-<word>"
};
// For the word "home" the first row gives the group "allow-home-meta" with the members "read-meta"
// and "scope-home-index"; the third gives "allow-home-read" with "read-all" and "scope-home". A
// scope_kind must be one of the three endings that add_path_scopes produces: none, "-index" or
// "-recursive".
constexpr AccessSet kAccessSets[] = {
    {"-meta", "read-meta", "-index"},         {"-meta-recursive", "read-meta", "-recursive"},
    {"-read", "read-all", ""},                {"-read-recursive", "read-all", "-recursive"},
    {"-write", "write-all", ""},              {"-write-recursive", "write-all", "-recursive"},
};

// Mixes kinds of members: the first two are entries made from bundles, the last is a group.
// Whoever resolves a member has to look in both maps.
constexpr std::string_view kFsDefaults[] = {"create-app-specific-dirs",
                                            "read-app-specific-dirs-recursive", "deny-default"};
constexpr std::string_view kDenyDefault[] = {"deny-webview-data-linux",
                                             "deny-webview-data-windows"};

// ---------------------------------------------------------------------------

std::vector<std::string> to_strings(Names names) {
  return std::vector<std::string>(names.begin(), names.end());
}

// The same helper makes default groups, which go into the record's default_group, and named
// groups, which go through add_group into its map.
PermissionGroup make_group(std::string identifier, std::vector<std::string> members) {
  return PermissionGroup{std::move(identifier), std::string(), std::move(members)};
}

void add_entry(ServicePermissions& record, PermissionEntry entry) {
  // Copied before the entry is moved from; taking the identifier inside the emplace call could
  // read it after the move.
  std::string key = entry.identifier;
  // The emplace stands outside the assert because NDEBUG removes the assert's expression, and the
  // entry must be stored in such builds too. There a duplicate identifier keeps the first entry
  // and drops the second.
  [[maybe_unused]] bool inserted = record.entries.emplace(std::move(key), std::move(entry)).second;
  assert(inserted);
}

void add_group(ServicePermissions& record, PermissionGroup group) {
  // As in add_entry, the key is copied first because the group is moved in the next statement.
  std::string key = group.identifier;
  [[maybe_unused]] bool inserted = record.groups.emplace(std::move(key), std::move(group)).second;
  assert(inserted);
}

// Leaves the scope fields untouched, so the result only lists commands. Callers pass {} for
// `allowed` to get a pure deny entry.
PermissionEntry commands_entry(std::string identifier, std::vector<std::string> allowed,
                               std::vector<std::string> denied = {}) {
  PermissionEntry entry;
  entry.identifier = std::move(identifier);
  entry.allowed_commands = std::move(allowed);
  entry.denied_commands = std::move(denied);
  return entry;
}

// The counterpart of commands_entry: it sets scope values and no commands. An access set therefore
// pairs one entry of each sort.
PermissionEntry scope_entry(std::string identifier, std::vector<json> values) {
  PermissionEntry entry;
  entry.identifier = std::move(identifier);
  entry.allowed_scope = std::move(values);
  return entry;
}

json path_value(std::string pattern) { return json{{"path", std::move(pattern)}}; }
json url_value(std::string_view pattern) { return json{{"url", std::string(pattern)}}; }

// The allow entry and the deny entry of every command.
void add_pairs(ServicePermissions& record, Names commands) {
  for (auto c : commands) {
    // "open_url" becomes "allow-open-url" and "deny-open-url", while the command lists inside the
    // entries keep the underscore form that calls use.
    add_entry(record, commands_entry(permission_identifier("allow-", c), {std::string(c)}));
    add_entry(record, commands_entry(permission_identifier("deny-", c), {}, {std::string(c)}));
  }
}

// Keeps the order of `commands`. An empty span gives a group without members, not a missing group.
PermissionGroup allow_group(Names commands) {
  std::vector<std::string> members;
  members.reserve(commands.size());
  for (auto c : commands) members.push_back(permission_identifier("allow-", c));
  return make_group("default", std::move(members));
}

// "$APPDATA" becomes "appdata". The first character is dropped unseen, so the variable must begin
// with "$"; an empty view would make substr throw.
std::string lower_stem(std::string_view variable) {
  std::string stem(variable.substr(1));
  for (auto& ch : stem)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return stem;
}

// "scope-<stem>", "-index" and "-recursive" over the given folders.
void add_path_scopes(ServicePermissions& record, std::string_view stem, Names folders) {
  std::vector<json> plain, index, recursive;
  for (auto v : folders) {
    std::string var(v);
    plain.push_back(path_value(var));
    plain.push_back(path_value(var + "/*"));
    index.push_back(path_value(var));
    recursive.push_back(path_value(var));
    recursive.push_back(path_value(var + "/**"));
  }
  std::string base = "scope-" + std::string(stem);
  add_entry(record, scope_entry(base, std::move(plain)));
  add_entry(record, scope_entry(base + "-index", std::move(index)));
  add_entry(record, scope_entry(base + "-recursive", std::move(recursive)));
}

// Order matters only for the reader here: members are plain names, so groups may be added after,
// or the default group before, the entries they mention.
ServicePermissions build_fs_record() {
  ServicePermissions fs;
  fs.default_group = make_group("default", to_strings(kFsDefaults));

  // Two commands get a wider allow list, but the deny entry always names just its own command:
  // "deny-write-file" denies "write_file" and leaves "open" and "write" alone.
  for (auto c : kFsCommands) {
    std::vector<std::string> allowed;
    if (c == "read_text_file_lines")
      allowed = to_strings(kFsAllowLines);
    else if (c == "write_file")
      allowed = to_strings(kFsAllowWriteFile);
    else
      allowed = {std::string(c)};
    add_entry(fs, commands_entry(permission_identifier("allow-", c), std::move(allowed)));
    add_entry(fs, commands_entry(permission_identifier("deny-", c), {}, {std::string(c)}));
  }
  // Bundles share one map with the pairs. Their identifiers lack the "allow-" and "deny-"
  // prefixes, which keeps the two sorts apart.
  for (const auto& b : kFsBundles)
    add_entry(fs, commands_entry(std::string(b.identifier), to_strings(b.commands)));
  for (auto e : kFsEmpty) add_entry(fs, commands_entry(std::string(e), {}));

  for (auto v : kBaseFolders) {
    // add_path_scopes takes a span, so the single folder is wrapped in an array that lives until
    // the call returns.
    const std::string_view one[] = {v};
    add_path_scopes(fs, lower_stem(v), one);
  }
  add_path_scopes(fs, kAppStem, kAppFolders);

  // Access sets: "app" first, then the stems of the base folders in byte order.
  std::vector<std::string> words{std::string(kAppStem)};
  // Uses the same lower_stem as the scopes above, so each composed scope name meets an existing
  // entry. With "app" there are 25 words, and six access sets each make 150 groups.
  for (auto v : kBaseFolders) words.push_back(lower_stem(v));
  for (const auto& w : words) {
    for (const auto& set : kAccessSets) {
      std::string scope = "scope-" + w + std::string(set.scope_kind);
      add_group(fs, make_group("allow-" + w + std::string(set.suffix),
                               {std::string(set.commands), std::move(scope)}));
    }
  }
  add_group(fs, make_group("deny-default", to_strings(kDenyDefault)));
  return fs;
}

// Every command gets a pair, but only those in `defaults` enter the default group. The record's
// map of named groups stays empty.
ServicePermissions build_pair_record(const PairService& service) {
  ServicePermissions record;
  record.default_group = allow_group(service.defaults);
  add_pairs(record, service.commands);
  // The one service of the table with an entry beyond its pairs. Three commands give six entries,
  // and the address scope makes seven.
  if (service.key == "opener") {
    // The addresses the opener offers by default.
    add_entry(record, scope_entry("allow-default-urls",
                                  {url_value("mailto:*"), url_value("tel:*"),
                                   url_value("http://*"), url_value("https://*")}));
    // Appended after the two allow entries, so the default group brings both the commands and the
    // addresses they may be used with. default_group was set at the top of the function, which
    // makes the dereference valid.
    record.default_group->members.push_back("allow-default-urls");
  }
  return record;
}

// Starting from array() makes an empty list come out as [] and not as null.
ordered_json dump_names(const std::vector<std::string>& names) {
  ordered_json list = ordered_json::array();
  for (const auto& n : names) list.push_back(n);
  return list;
}

ordered_json dump_values(const std::vector<json>& values) {
  ordered_json list = ordered_json::array();
  for (const auto& v : values) list.push_back(ordered_json(v));
  return list;
}

ordered_json dump_group(const PermissionGroup& group) {
  // ordered_json keeps the keys in the order written here, so moving a line changes the output.
  return ordered_json{{"identifier", group.identifier},
                      {"description", group.description},
                      {"members", dump_names(group.members)}};
}

ordered_json dump_entry(const PermissionEntry& entry) {
  // Fields without a value leave out their key altogether, while the two command lists are written
  // even when empty. The entry "allow-exit" thus shows ["exit"] and [].
  ordered_json out = ordered_json::object();
  if (entry.version) out["version"] = *entry.version;
  out["identifier"] = entry.identifier;
  if (entry.description) out["description"] = *entry.description;
  out["allowed_commands"] = dump_names(entry.allowed_commands);
  out["denied_commands"] = dump_names(entry.denied_commands);
  if (entry.allowed_scope) out["allowed_scope"] = dump_values(*entry.allowed_scope);
  if (entry.denied_scope) out["denied_scope"] = dump_values(*entry.denied_scope);
  if (entry.platforms) out["platforms"] = dump_names(*entry.platforms);
  return out;
}

}  // namespace

// Searches entries only, by exact identifier. The result points into this record, so the record
// must outlive its use; null means that no such entry exists.
const PermissionEntry* ServicePermissions::entry(std::string_view identifier) const {
  auto it = entries.find(std::string(identifier));
  return it == entries.end() ? nullptr : &it->second;
}

// Searches named groups only. The builders here keep the default group in default_group, so asking
// a catalogue record for "default" gives null.
const PermissionGroup* ServicePermissions::group(std::string_view identifier) const {
  auto it = groups.find(std::string(identifier));
  return it == groups.end() ? nullptr : &it->second;
}

// Takes the full key, prefix included: "core:window" has a record, "window" has none.
const ServicePermissions* PermissionCatalogue::find(std::string_view service_key) const {
  auto it = records_.find(std::string(service_key));
  return it == records_.end() ? nullptr : &it->second;
}

// Keys must be new. As in add_entry, the emplace runs outside the assert; without asserts a second
// record under the same key is dropped.
void PermissionCatalogue::insert(std::string service_key, ServicePermissions record) {
  [[maybe_unused]] bool inserted =
      records_.emplace(std::move(service_key), std::move(record)).second;
  assert(inserted);
}

MemberReference parse_member(std::string_view member) {
  // Searches from the right because service keys may contain a colon themselves:
  // "core:path:default" splits into "core:path" and "default". A search from the left would give
  // the service "core".
  auto colon = member.rfind(':');
  // Without a colon the service part stays empty and the whole text is the identifier, as in
  // "allow-open-url".
  if (colon == std::string_view::npos) return {{}, member};
  return {member.substr(0, colon), member.substr(colon + 1)};
}

std::string permission_identifier(std::string_view prefix, std::string_view command) {
  std::string id;
  id.reserve(prefix.size() + command.size());
  id.append(prefix);
  // Only the command is rewritten; the prefix goes in as passed. Commands that differ just in "_"
  // and "-" would get the same identifier, which add_entry asserts against.
  for (char ch : command) id.push_back(ch == '_' ? '-' : ch);
  return id;
}

// Gives 21 records: 19 from the table of pair services, then "core" and "fs".
PermissionCatalogue build_permission_catalogue() {
  PermissionCatalogue catalogue;
  for (const auto& service : kPairServices)
    catalogue.insert(std::string(service.key), build_pair_record(service));

  // "core" has no entries of its own. Its default group names the default groups of the nine
  // built-in services, each written as service key, colon and "default".
  ServicePermissions core;
  core.default_group = make_group("default", to_strings(kCoreDefaults));
  catalogue.insert("core", std::move(core));

  catalogue.insert("fs", build_fs_record());
  return catalogue;
}

// Records, entries and groups come out in the iteration order of their containers, and
// ordered_json preserves it.
ordered_json dump_permission_catalogue(const PermissionCatalogue& catalogue) {
  ordered_json out = ordered_json::object();
  for (const auto& [key, record] : catalogue) {
    ordered_json r = ordered_json::object();
    if (record.default_group) r["default_group"] = dump_group(*record.default_group);
    // Created before the loop and stored even when nothing was added, so "core" shows empty
    // objects for both entries and groups.
    ordered_json entries = ordered_json::object();
    for (const auto& [id, entry] : record.entries) entries[id] = dump_entry(entry);
    r["entries"] = std::move(entries);
    ordered_json groups = ordered_json::object();
    for (const auto& [id, group] : record.groups) groups[id] = dump_group(group);
    r["groups"] = std::move(groups);
    // Written only when a record has a schema; the builders above do not set one.
    if (record.scope_schema) r["scope_schema"] = ordered_json(*record.scope_schema);
    out[key] = std::move(r);
  }
  return out;
}

}  // namespace vellanes::config
