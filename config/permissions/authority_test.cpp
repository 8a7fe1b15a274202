/*
 * Pins down the permission table that the application builds and the decisions made from it. One
 * group of tests checks the table itself: its counts, key order, scope numbers and its agreement
 * with the catalogue. A second group sends calls through test() and looks at the admission or at
 * the refusal text. The last test fills a small table by hand to reach cases that the built table
 * does not contain, such as denied keys and remote grants.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "config/permissions/authority.hpp"
#include "config/permissions/hosts.hpp"

namespace vellanes::config {
namespace {

// The caller that the built table admits. Because `local` is true, the address plays no part:
// other tests pass an empty one and are still admitted.
Caller main_window() { return Caller{"main", "main", true, "vellanes://localhost/index.html"}; }

const json kAnyPath = json{{"path", "**"}};

// googletest makes a new fixture object for each test, so the authority is built afresh every time
// and no test sees what another one did.
class AuthorityTest : public ::testing::Test {
 protected:
  std::shared_ptr<const PermissionAuthority> authority = build_permission_authority();
  // Refers into the table that `authority` holds, so it has to be declared after it: members are
  // initialised in the order of declaration.
  const CommandPermissionTable& table = authority->table();
};

// ---------------------------------------------------------------------------
// The shape of the table.

TEST_F(AuthorityTest, TableCountsAndFixedFields) {
  // The totals below leave only one shape: 146 keys with one grant each and 18 second grants make
  // 164, so no key can have three or more.
  std::size_t grants = 0, doubled = 0;
  std::set<std::string> services;
  for (const auto& [key, list] : table.allowed_keys) {
    // ScopedKeysResolveToTheirScopes reads list[0] without a check, which is only valid while no
    // list is empty.
    ASSERT_FALSE(list.empty()) << key;
    grants += list.size();
    if (list.size() == 2) {
      ++doubled;
      // Both grants of a doubled key must be equal; this is what makes it enough to look at the
      // first grant of a list elsewhere.
      EXPECT_EQ(list[0], list[1]) << key;
    }
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    // 7 is the length of "plugin:". The key "plugin:fs|open" leaves "fs|open", and the text before
    // the first bar, "fs", is counted as the service.
    auto rest = key.substr(7);
    ASSERT_NE(rest.find('|'), std::string::npos) << key;
    services.insert(rest.substr(0, rest.find('|')));
    for (const auto& g : list) {
      // Local context, window pattern "main" and no web view pattern:
      // OnlyLocalPagesOfTheMainWindowPass holds for every key because every grant has this shape.
      EXPECT_TRUE(g.context.is_local()) << key;
      EXPECT_EQ(g.window_patterns, std::vector<std::string>{"main"}) << key;
      EXPECT_TRUE(g.webview_patterns.empty()) << key;
      if (g.scope_ref) {
        EXPECT_TRUE(table.command_scopes.contains(*g.scope_ref)) << key;
      }
    }
  }
  EXPECT_EQ(table.allowed_keys.size(), 146u);
  EXPECT_EQ(grants, 164u);
  EXPECT_EQ(doubled, 18u);
  EXPECT_EQ(services.size(), 19u);
  // The catalogue does have an "os" record, but no key of the table comes from it, so calls such
  // as "plugin:os|platform" are refused.
  EXPECT_FALSE(services.contains("os"));
  EXPECT_TRUE(table.denied_keys.empty());
  EXPECT_TRUE(table.global_scopes.empty());
  EXPECT_FALSE(table.check_app_commands);

  // Scopes 1 to 10 without gaps, none with deny values.
  ASSERT_EQ(table.command_scopes.size(), 10u);
  // Counts along with the iteration, so both a gap and a wrong order fail: with scopes 1, 2, 4 the
  // third comparison would be 4 against 3.
  std::uint64_t n = 1;
  for (const auto& [number, scope] : table.command_scopes) {
    EXPECT_EQ(number, n++);
    EXPECT_TRUE(scope.deny_values.empty());
  }
  // The parentheses around the vector are needed because the preprocessor splits macro arguments
  // at commas inside braces.
  EXPECT_EQ(table.command_scopes.at(1).allow_values, (std::vector<json>{json{{"url", "*"}}}));
  for (std::uint64_t s : {2, 4, 5, 6, 7, 8, 9, 10})
    EXPECT_EQ(table.command_scopes.at(s).allow_values, std::vector<json>{kAnyPath}) << s;
  EXPECT_EQ(table.command_scopes.at(3).allow_values,
            (std::vector<json>{json{{"url", "https://vellanes.app/*"}},
                               json{{"url", "https://vellanes.com/*"}},
                               json{{"url", "https://vellanes.io/*"}}}));
}

TEST_F(AuthorityTest, KeysRunInByteOrder) {
  std::vector<std::string> keys;
  for (const auto& [key, list] : table.allowed_keys) keys.push_back(key);
  // memcmp compares bytes as unsigned values, independent of any locale. When one key is the
  // beginning of another, the shorter one comes first.
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    return c != 0 ? c < 0 : a.size() < b.size();
  }));
  EXPECT_EQ(keys.front(), "plugin:app|bundle_type");
  EXPECT_EQ(keys.back(), "plugin:window|title");
  // The place where byte order surprises: "-" is 0x2D and "|" is 0x7C, so all "window-state" keys
  // come before the "window" keys although the service name is longer.
  auto last_state = std::find(keys.begin(), keys.end(), "plugin:window-state|save_window_state");
  ASSERT_NE(last_state, keys.end());
  EXPECT_EQ(*(last_state + 1), "plugin:window|available_monitors");
}

// Every key names a command that the catalogue's record for the service has
// an allow entry for.
TEST_F(AuthorityTest, KeysAreCommandsOfTheCatalogue) {
  // The table names these services without a prefix, while the catalogue files them under "core:",
  // so "window" is looked up as "core:window".
  const std::set<std::string> builtin = {"app",       "event", "image", "menu",   "path",
                                         "resources", "tray",  "webview", "window"};
  const PermissionCatalogue& catalogue = *authority->catalogue();
  for (const auto& [key, list] : table.allowed_keys) {
    auto rest = key.substr(7);
    auto service = rest.substr(0, rest.find('|'));
    auto command = rest.substr(rest.find('|') + 1);
    const auto* record = catalogue.find(builtin.contains(service) ? "core:" + service : service);
    ASSERT_NE(record, nullptr) << key;
    // The identifier has hyphens where the command has underscores: "write_text_file" is found
    // under "allow-write-text-file".
    const auto* entry = record->entry(permission_identifier("allow-", command));
    ASSERT_NE(entry, nullptr) << key;
    // An allow entry may list further commands, as "allow-write-file" does with "open" and
    // "write", but its own command has to stay first.
    EXPECT_EQ(entry->allowed_commands.front(), command) << key;
  }
}

// ---------------------------------------------------------------------------
// Test of a call.

TEST_F(AuthorityTest, WriteTextFileIsAdmittedWithScopeSix) {
  auto admission = authority->test("plugin:fs|write_text_file", main_window());
  ASSERT_TRUE(admission.ok()) << admission.error();
  EXPECT_EQ(admission.value().service, "fs");
  EXPECT_EQ(admission.value().command, "write_text_file");
  EXPECT_EQ(json(admission.value().allowed), json::parse(R"([{"path":"**"}])"));
  EXPECT_TRUE(admission.value().denied.empty());
  EXPECT_FALSE(admission.value().global_allowed.has_value());
  ASSERT_EQ(admission.value().grants.size(), 1u);
  EXPECT_EQ(admission.value().grants[0].scope_ref, 6u);
}

TEST_F(AuthorityTest, RefusedCallsNameTheFullCall) {
  // The names miss the table in different ways: commands without a key, wrong case, a trailing
  // space, no bar, a second bar. Splitting "plugin:fs|write_text_file|x" at the first bar gives
  // the command "write_text_file|x", which is no key. The message must repeat the name exactly as
  // sent, trailing space included.
  for (const char* name :
       {"plugin:fs|read_file", "plugin:os|platform", "plugin:os|hostname",
        "plugin:FS|write_text_file", "plugin:fs|Write_text_file", "plugin:fs|write_text_file ",
        "plugin:fs", "plugin:", "plugin:window|close", "plugin:window|set_title",
        "plugin:fs|write_text_file|x", "plugin:clipboard-manager|read_image"}) {
    auto admission = authority->test(name, main_window());
    ASSERT_FALSE(admission.ok()) << name;
    EXPECT_EQ(admission.error(), std::string("Command ") + name + " not allowed by ACL");
  }
}

TEST_F(AuthorityTest, KeyOfAnUnregisteredServiceIsAdmitted) {
  // The key's grant has no scope, so the call is admitted with an empty `allowed` list; an empty
  // list here does not mean a refusal.
  auto admission = authority->test("plugin:window-state|restore_state", main_window());
  ASSERT_TRUE(admission.ok());
  EXPECT_EQ(admission.value().service, "window-state");
  EXPECT_EQ(admission.value().command, "restore_state");
  EXPECT_TRUE(admission.value().allowed.empty());
}

// Every key: admitted from the main window's own pages, refused from a
// remote page or from another window whatever the web view's label.
TEST_F(AuthorityTest, OnlyLocalPagesOfTheMainWindowPass) {
  // The second stranger has the same address as main_window() but `local` is false, which shows
  // that the flag decides and not the address. "Main" shows that window labels are case-sensitive.
  const std::vector<Caller> strangers = {
      Caller{"main", "main", false, "https://vellanes.com/stack"},
      Caller{"main", "main", false, "vellanes://localhost/index.html"},
      Caller{"other", "main", true, ""},
      Caller{"Main", "main", true, ""},
      Caller{"", "", true, ""},
  };
  for (const auto& [key, list] : table.allowed_keys) {
    EXPECT_TRUE(authority->test(key, main_window()).ok()) << key;
    // A different web view label does no harm, since the window pattern "main" already matches.
    EXPECT_TRUE(authority->test(key, Caller{"main", "other", true, ""}).ok()) << key;
    for (const auto& caller : strangers) {
      auto admission = authority->test(key, caller);
      ASSERT_FALSE(admission.ok()) << key << " from " << caller.window_label;
      EXPECT_EQ(admission.error(), "Command " + key + " not allowed by ACL");
    }
  }
}

TEST_F(AuthorityTest, ScopedKeysResolveToTheirScopes) {
  const std::pair<const char*, std::uint64_t> cases[] = {
      {"plugin:fs|open", 4},          {"plugin:fs|write", 4},
      {"plugin:fs|write_file", 4},    {"plugin:fs|read_text_file", 5},
      {"plugin:fs|write_text_file", 6}, {"plugin:fs|create", 7},
      {"plugin:fs|remove", 8},        {"plugin:fs|rename", 9},
      {"plugin:fs|exists", 10},       {"plugin:opener|reveal_item_in_dir", 1},
      {"plugin:opener|open_path", 2}, {"plugin:opener|open_url", 3},
  };
  std::size_t scoped = 0;
  // Adds 1 for each key whose first grant has a scope. The sum must equal the number of cases, so
  // a newly scoped key fails here until it is added to the list.
  for (const auto& [key, list] : table.allowed_keys) scoped += list[0].scope_ref.has_value();
  EXPECT_EQ(scoped, std::size(cases));
  for (const auto& [name, scope] : cases) {
    auto admission = authority->test(name, main_window());
    ASSERT_TRUE(admission.ok()) << name;
    ASSERT_EQ(admission.value().grants.size(), 1u) << name;
    EXPECT_EQ(admission.value().grants[0].scope_ref, scope) << name;
    EXPECT_EQ(admission.value().allowed, table.command_scopes.at(scope).allow_values) << name;
  }
}

TEST_F(AuthorityTest, KeysWithTwoGrantsBehaveAsOne) {
  // A sample of the doubled keys. Their two grants are equal and unscoped, so they add no scope
  // values and both fail together for another window.
  for (const char* name : {"plugin:event|listen", "plugin:updater|check",
                           "plugin:window|scale_factor", "plugin:window|outer_position"}) {
    ASSERT_EQ(table.allowed_keys.at(name).size(), 2u) << name;
    auto admission = authority->test(name, main_window());
    ASSERT_TRUE(admission.ok()) << name;
    EXPECT_TRUE(admission.value().allowed.empty()) << name;
    EXPECT_FALSE(authority->test(name, Caller{"other", "main", true, ""}).ok()) << name;
  }
}

TEST_F(AuthorityTest, ProgramCommandsAreNotTested) {
  // The flag check_app_commands is false in the built table, so neither caller nor name matters: a
  // remote page, an unknown command and even an empty name pass, with no grants recorded.
  for (const char* name : {"atomic_write", "show_window", "no_such_command", ""}) {
    auto admission = authority->test(name, Caller{"other", "x", false, "https://example.net/"});
    ASSERT_TRUE(admission.ok()) << name;
    EXPECT_EQ(admission.value().service, "");
    EXPECT_EQ(admission.value().command, name);
    EXPECT_TRUE(admission.value().grants.empty());
  }
}

TEST_F(AuthorityTest, OpenerAddressesStayOnOurHosts) {
  const auto& patterns = table.command_scopes.at(3).allow_values;
  // One matching pattern is enough, as the scope has a separate pattern for each host.
  auto admitted = [&](const std::string& url) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const json& v) {
      return wildcard_match(v.at("url").get<std::string>(), url);
    });
  };
  for (auto host : hosts::kOpenerHosts) {
    const std::string base = "https://" + std::string(host);
    for (const char* path : {"/", "/support", "/support/stack", "/support/changelog?v=1.2#new",
                             "/a/b/c/d.html", "/%20x"})
      EXPECT_TRUE(admitted(base + path)) << base + path;
  }
  for (const char* url :
       {"http://vellanes.io/support", "https://vellanes.org/", "https://sub.vellanes.com/",
        "https://vellanes.io.example.net/", "https://vellanes.com@example.net/",
        "https://example.net/?next=https://vellanes.io/", "file:///etc/passwd",
        "mailto:someone@vellanes.com", "https://vellanes.app"})
    EXPECT_FALSE(admitted(url)) << url;
}

// ---------------------------------------------------------------------------
// The decision procedure on grant shapes that the application's table lacks.

TEST(AuthorityProcedure, DeniedKeysRemotePagesWebviewPatternsAndGlobalScopes) {
  auto table = std::make_shared<CommandPermissionTable>();
  // Three grants that match on different grounds: a remote address with window "main", a web view
  // label on a local page, and a window label on a local page. Only the first two refer to a
  // scope.
  CommandGrant remote{1, {"main"}, {}, CallerContext::make_remote("https://vellanes.com/*")};
  CommandGrant by_webview{2, {}, {"view-?"}, CallerContext::make_local()};
  CommandGrant unscoped{std::nullopt, {"ma*"}, {}, CallerContext::make_local()};
  table->allowed_keys["plugin:x|a"] = {remote, by_webview, unscoped};
  table->allowed_keys["plugin:x|b"] = {unscoped};
  table->denied_keys["plugin:x|b"] = {unscoped};
  table->command_scopes[1].allow_values = {json{{"url", "one"}}};
  table->command_scopes[2].allow_values = {json{{"path", "two"}}};
  table->command_scopes[2].deny_values = {json{{"path", "two/secret"}}};
  table->global_scopes["x"].allow_values = {json{{"path", "global"}}};
  table->check_app_commands = true;
  // The decision needs only the table, so a null catalogue will do as long as nobody dereferences
  // catalogue().
  PermissionAuthority authority(table, nullptr);

  // A remote page whose address matches: the remote grant only.
  auto r = authority.test("plugin:x|a", Caller{"main", "main", false, "https://vellanes.com/s/1"});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().grants.size(), 1u);
  EXPECT_EQ(r.value().allowed, (std::vector<json>{json{{"url", "one"}}}));
  EXPECT_EQ(r.value().global_allowed, json::parse(R"([{"path":"global"}])"));
  EXPECT_FALSE(authority.test("plugin:x|a", Caller{"main", "main", false, "https://a.net/"}).ok());

  // A local page: the web-view grant and the window grant, in grant order.
  auto l = authority.test("plugin:x|a", Caller{"main", "view-1", true, ""});
  ASSERT_TRUE(l.ok());
  // Window "main" fits "ma*" and web view "view-1" fits "view-?", so two grants admit the call.
  // Only one value is expected in `allowed`, because the unscoped grant contributes none.
  EXPECT_EQ(l.value().grants.size(), 2u);
  EXPECT_EQ(l.value().allowed, (std::vector<json>{json{{"path", "two"}}}));
  EXPECT_EQ(l.value().denied, (std::vector<json>{json{{"path", "two/secret"}}}));
  // The web view's label alone admits, whatever the window.
  EXPECT_TRUE(authority.test("plugin:x|a", Caller{"other", "view-2", true, ""}).ok());
  // "?" stands for exactly one character, so "view-22" is one too long, and "other" does not fit
  // "ma*" either.
  EXPECT_FALSE(authority.test("plugin:x|a", Caller{"other", "view-22", true, ""}).ok());

  // A denied key is refused although it is allowed too.
  auto d = authority.test("plugin:x|b", Caller{"main", "main", true, ""});
  ASSERT_FALSE(d.ok());
  EXPECT_EQ(d.error(), "Command plugin:x|b not allowed by ACL");

  // With the flag set, the program's own commands are tested under their name.
  auto own = authority.test("atomic_write", Caller{"main", "main", true, ""});
  // The hand-made table has no key "atomic_write", so with the flag set the call is refused even
  // from the main window.
  ASSERT_FALSE(own.ok());
  EXPECT_EQ(own.error(), "Command atomic_write not allowed by ACL");
}

}  // namespace
}  // namespace vellanes::config
