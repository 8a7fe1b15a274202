/*
 * Checks the permission catalogue against fixed counts, naming rules and samples, and ends with
 * spot checks of its JSON form and of the command permission table. The suite builds one catalogue
 * and the tests read that same object, so none of them may change it. The early tests walk the
 * records to prove general rules, such as the total of entries and the pairing of allow and deny
 * entries. The later ones look up single entries through record() and entry(), or follow the "fs"
 * groups member by member. Many expected lists depend on order, so reordering catalogue data can
 * fail a test even when the content is the same.
 */
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "config/permissions/catalogue.hpp"
#include "config/permissions/table.hpp"

namespace vellanes::config {
namespace {

using Strings = std::vector<std::string>;

// The helpers throw instead of using ASSERT macros, because those macros return without a value
// and so only work in void functions. GoogleTest reports the exception as a failure of the running
// test, and the text names the missing key.
class CatalogueTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the catalogue is built a single time. The
  // pointer is null before this and again after TearDownTestSuite.
  static void SetUpTestSuite() { catalogue = new PermissionCatalogue(build_permission_catalogue()); }
  static void TearDownTestSuite() {
    delete catalogue;
    catalogue = nullptr;
  }
  // Hands out a reference into the shared catalogue, which stays valid until the suite is torn
  // down.
  static const ServicePermissions& record(const std::string& key) {
    const auto* r = catalogue->find(key);
    if (!r) throw std::runtime_error("no record " + key);
    return *r;
  }
  static const PermissionEntry& entry(const std::string& key, const std::string& id) {
    const auto* e = record(key).entry(id);
    if (!e) throw std::runtime_error("no entry " + key + " " + id);
    return *e;
  }
  static inline PermissionCatalogue* catalogue = nullptr;
};

// The rows must stand in byte order of the keys, because the loop pairs them with the map by
// position. A new record therefore needs its row at the sorted place, plus new totals below.
TEST_F(CatalogueTest, RecordsInByteOrderWithTheirCounts) {
  // key, commands (pairs of entries), entries, default-group members
  const std::tuple<const char*, std::size_t, std::size_t> expected[] = {
      {"autostart", 6, 3},     {"clipboard-manager", 12, 0}, {"core", 0, 9},
      {"core:app", 28, 7},     {"core:event", 8, 4},         {"core:image", 10, 5},
      {"core:menu", 44, 22},   {"core:path", 16, 8},         {"core:resources", 2, 1},
      {"core:tray", 22, 11},   {"core:webview", 36, 4},      {"core:window", 152, 26},
      {"dialog", 10, 5},       {"fs", 136, 3},               {"log", 2, 1},
      {"opener", 7, 3},        {"os", 16, 7},                {"process", 4, 2},
      {"store", 28, 14},       {"updater", 8, 4},            {"window-state", 6, 3},
  };
  // Has to stop the test on a mismatch: with more than 21 records, expected[i++] would read past
  // the end of the array.
  ASSERT_EQ(catalogue->size(), 21u);
  std::size_t i = 0, entries = 0, fs_groups = 0;
  for (const auto& [key, r] : *catalogue) {
    const auto& [k, n_entries, n_members] = expected[i++];
    EXPECT_EQ(key, k);
    EXPECT_EQ(r.entries.size(), n_entries) << key;
    ASSERT_TRUE(r.default_group.has_value()) << key;
    EXPECT_EQ(r.default_group->identifier, "default") << key;
    EXPECT_EQ(r.default_group->description, "") << key;
    EXPECT_EQ(r.default_group->members.size(), n_members) << key;
    EXPECT_FALSE(r.scope_schema.has_value()) << key;
    if (key == "fs")
      fs_groups = r.groups.size();
    else
      EXPECT_TRUE(r.groups.empty()) << key;
    // Summed over the records, this must give 553. That is 233 allow/deny pairs (466 entries), the
    // opener's "allow-default-urls", and 86 "fs" entries outside the pairs.
    entries += r.entries.size();
  }
  EXPECT_EQ(entries, 553u);
  // 25 folder words times 6 access suffixes make 150 groups, and "deny-default" is the last one.
  EXPECT_EQ(fs_groups, 151u);
}

// Fields every entry shares, and the allow-/deny- pair rule.
TEST_F(CatalogueTest, EntriesFollowThePairRule) {
  // Counted separately, so that an allow entry without a deny partner, or the reverse, shows up as
  // a difference as well as in the lookups.
  std::size_t allow_pairs = 0, deny_pairs = 0;
  for (const auto& [key, r] : *catalogue) {
    for (const auto& [id, e] : r.entries) {
      EXPECT_EQ(id, e.identifier) << key;
      // Tests presence, not content: an optional holding an empty list or text would fail here
      // too.
      EXPECT_FALSE(e.version || e.description || e.denied_scope || e.platforms) << key << " " << id;
      EXPECT_TRUE(e.allowed_commands.empty() || e.denied_commands.empty()) << key << " " << id;
      // A filled deny list decides the branch, not the "deny-" prefix. "deny-webview-data-linux"
      // has empty command lists, so it is not counted as half of a pair.
      if (!e.denied_commands.empty()) {
        // Every deny entry denies one command and has its allow partner.
        ASSERT_EQ(e.denied_commands.size(), 1u) << key << " " << id;
        const std::string& c = e.denied_commands[0];
        // Rebuilds the identifier from the command, for example "write_file" gives
        // "deny-write-file", and the partner is then looked up as "allow-write-file".
        EXPECT_EQ(id, permission_identifier("deny-", c)) << key;
        const auto* allow = r.entry(permission_identifier("allow-", c));
        ASSERT_NE(allow, nullptr) << key << " " << id;
        EXPECT_EQ(allow->allowed_commands.front(), c) << key << " " << id;
        EXPECT_TRUE(allow->denied_commands.empty());
        EXPECT_FALSE(allow->allowed_scope.has_value());
        ++deny_pairs;
      } else if (id.starts_with("allow-") && !e.allowed_commands.empty() &&
                 id == permission_identifier("allow-", e.allowed_commands.front())) {
        // Reached only when the first allowed command yields the entry's own identifier. The
        // condition tests for an empty list before calling front(), which "allow-default-urls"
        // needs, since it has the prefix but no commands. Further commands in the list do not
        // matter, so "allow-write-file" still counts as a pair although it also allows "open" and
        // "write".
        EXPECT_NE(r.entry(permission_identifier("deny-", e.allowed_commands.front())), nullptr)
            << key << " " << id;
        ++allow_pairs;
      }
    }
  }
  // 49 general + 65 core + 94 web view and window + 25 file system.
  EXPECT_EQ(deny_pairs, 233u);
  EXPECT_EQ(allow_pairs, 233u);
}

// Members name entries or groups that exist; no deny pair entry is a member.
TEST_F(CatalogueTest, GroupMembersResolve) {
  std::size_t foreign = 0;
  for (const auto& [key, r] : *catalogue) {
    // Puts the default group and the named groups in one list so that both get the same member
    // checks. It relies on each record having a default group, which the first test asserts.
    std::vector<const PermissionGroup*> groups{&*r.default_group};
    for (const auto& [id, g] : r.groups) {
      EXPECT_EQ(id, g.identifier);
      EXPECT_EQ(g.description, "");
      groups.push_back(&g);
    }
    for (const auto* g : groups) {
      for (const auto& m : g->members) {
        // The two parts are views into the member text, so they are used only while the group that
        // owns the text is alive.
        auto ref = parse_member(m);
        if (ref.service_key.empty()) {
          const auto* e = r.entry(ref.identifier);
          // A bare member may name either kind: in "fs", "deny-default" resolves to a group, while
          // "create-app-specific-dirs" resolves to an entry.
          EXPECT_TRUE(e || r.group(ref.identifier)) << key << " " << m;
          if (e) {
            // Looks at denied commands, not at the name, so the members "deny-webview-data-linux"
            // and "deny-webview-data-windows" pass.
            EXPECT_TRUE(e->denied_commands.empty()) << key << " " << m;
          }
        } else {
          ++foreign;
          // Only the "core" record refers to other records, and each time to their default group.
          // That accounts for the nine foreign members.
          EXPECT_EQ(key, "core") << m;
          const auto* other = catalogue->find(ref.service_key);
          ASSERT_NE(other, nullptr) << m;
          EXPECT_EQ(ref.identifier, "default") << m;
        }
      }
    }
  }
  EXPECT_EQ(foreign, 9u);
  EXPECT_EQ(record("core").default_group->members,
            (Strings{"core:path:default", "core:event:default", "core:window:default",
                     "core:webview:default", "core:app:default", "core:image:default",
                     "core:resources:default", "core:menu:default", "core:tray:default"}));
  // The split is at the last colon. Splitting at the first would give the service "core" and the
  // identifier "app:default".
  auto ref = parse_member("core:app:default");
  EXPECT_EQ(ref.service_key, "core:app");
  EXPECT_EQ(ref.identifier, "default");
}

// Compares whole member lists where they are short and only the ends where they are long. The
// order of members is part of what is checked.
TEST_F(CatalogueTest, DefaultGroupSamples) {
  EXPECT_EQ(record("dialog").default_group->members,
            (Strings{"allow-ask", "allow-confirm", "allow-message", "allow-save", "allow-open"}));
  EXPECT_EQ(record("updater").default_group->members,
            (Strings{"allow-check", "allow-download", "allow-install", "allow-download-and-install"}));
  EXPECT_EQ(record("opener").default_group->members,
            (Strings{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}));
  EXPECT_EQ(record("core:event").default_group->members,
            (Strings{"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}));
  EXPECT_EQ(record("core:webview").default_group->members,
            (Strings{"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                     "allow-internal-toggle-devtools"}));
  const auto& window = record("core:window").default_group->members;
  EXPECT_EQ(window.front(), "allow-get-all-windows");
  EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");
  EXPECT_TRUE(record("clipboard-manager").default_group->members.empty());
  const auto& os = record("os").default_group->members;
  // "hostname" has its entries but is left out of the default group, which is why "os" has 16
  // entries, or eight commands, and only seven default members.
  EXPECT_EQ(std::count(os.begin(), os.end(), "allow-hostname"), 0);
  EXPECT_NE(record("os").entry("allow-hostname"), nullptr);
  EXPECT_EQ(record("store").default_group->members.front(), "allow-load");
  EXPECT_EQ(record("store").default_group->members.back(), "allow-save");
  EXPECT_EQ(record("fs").default_group->members,
            (Strings{"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"}));
}

TEST_F(CatalogueTest, EntrySamples) {
  const auto& urls = entry("opener", "allow-default-urls");
  EXPECT_TRUE(urls.allowed_commands.empty());
  EXPECT_TRUE(urls.denied_commands.empty());
  ASSERT_TRUE(urls.allowed_scope.has_value());
  // Wrapping the vector in json makes it an array, so the comparison covers both the values and
  // their order.
  EXPECT_EQ(json(*urls.allowed_scope),
            json::parse(R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])"));
  // The only entry with scope values outside the file system.
  for (const auto& [key, r] : *catalogue)
    for (const auto& [id, e] : r.entries)
      if (key != "fs" && e.allowed_scope) {
        EXPECT_EQ(key + " " + id, "opener allow-default-urls");
      }

  EXPECT_EQ(entry("opener", "allow-reveal-item-in-dir").allowed_commands,
            Strings{"reveal_item_in_dir"});
  EXPECT_EQ(entry("core:menu", "deny-set-as-windows-menu-for-nsapp").denied_commands,
            Strings{"set_as_windows_menu_for_nsapp"});
  EXPECT_EQ(entry("store", "allow-entries").allowed_commands, Strings{"entries"});
  EXPECT_EQ(entry("core:image", "allow-new").allowed_commands, Strings{"new"});
  EXPECT_EQ(entry("core:window", "allow-set-size-constraints").allowed_commands,
            Strings{"set_size_constraints"});
  // "allow-close" must be absent from this record, so a null result is the expected one. entry()
  // of the fixture would throw here, hence the direct lookup.
  EXPECT_EQ(record("core:webview").entry("allow-close"), nullptr);
  EXPECT_EQ(record("core").entries.size(), 0u);
  EXPECT_EQ(record("core").entry("allow-version"), nullptr);
}

TEST_F(CatalogueTest, FileSystemCommandEntries) {
  // In "fs" an allow entry can cover more commands than its name says, while its deny partner
  // names just one. The first command must stay the one the identifier is built from, or the pair
  // rule above no longer recognises it.
  EXPECT_EQ(entry("fs", "allow-read-text-file-lines").allowed_commands,
            (Strings{"read_text_file_lines", "read_text_file_lines_next"}));
  EXPECT_EQ(entry("fs", "deny-read-text-file-lines").denied_commands,
            Strings{"read_text_file_lines"});
  EXPECT_EQ(entry("fs", "allow-read-text-file-lines-next").allowed_commands,
            Strings{"read_text_file_lines_next"});
  EXPECT_EQ(entry("fs", "allow-write-file").allowed_commands,
            (Strings{"write_file", "open", "write"}));
  EXPECT_EQ(entry("fs", "deny-write-file").denied_commands, Strings{"write_file"});
  // "scope-app-index" stands in the command list as plain text, and the entry has no scope values
  // of its own for it.
  EXPECT_EQ(entry("fs", "create-app-specific-dirs").allowed_commands,
            (Strings{"mkdir", "scope-app-index"}));
  const auto& read_app = entry("fs", "read-app-specific-dirs-recursive");
  EXPECT_EQ(read_app.allowed_commands.size(), 7u);
  EXPECT_EQ(read_app.allowed_commands.back(), "scope-app-recursive");
  EXPECT_FALSE(read_app.allowed_scope.has_value());
  EXPECT_EQ(entry("fs", "read-all").allowed_commands.size(), 14u);
  EXPECT_EQ(entry("fs", "read-meta").allowed_commands.back(), "size");
  EXPECT_EQ(entry("fs", "write-all").allowed_commands.front(), "mkdir");
  // Takes a copy, because the erase that follows would otherwise alter the shared catalogue.
  // Without its first command, "mkdir", the list must equal that of "write-files".
  auto files = entry("fs", "write-all").allowed_commands;
  files.erase(files.begin());
  EXPECT_EQ(entry("fs", "write-files").allowed_commands, files);
  for (const char* id : {"scope", "deny-webview-data-linux", "deny-webview-data-windows"}) {
    const auto& e = entry("fs", id);
    EXPECT_TRUE(e.allowed_commands.empty() && e.denied_commands.empty()) << id;
    // The scope has to be absent here. An empty list would be a different state and would also
    // appear in the dump.
    EXPECT_FALSE(e.allowed_scope.has_value()) << id;
  }
  EXPECT_EQ(std::prev(record("fs").entries.end())->first, "write-files");
  EXPECT_EQ(std::prev(record("fs").entries.end(), 2)->first, "write-all");
}

TEST_F(CatalogueTest, PathScopeEntries) {
  auto paths = [](std::initializer_list<const char*> list) {
    std::vector<json> out;
    for (auto p : list) out.push_back(json{{"path", p}});
    return out;
  };
  std::size_t scope_entries = 0;
  for (const auto& [id, e] : record("fs").entries) {
    // Entries without a scope are skipped, which leaves 25 folder words with three forms each:
    // plain, "-index" and "-recursive", 75 in all.
    if (!e.allowed_scope) continue;
    ++scope_entries;
    EXPECT_TRUE(id.starts_with("scope-")) << id;
    EXPECT_TRUE(e.allowed_commands.empty() && e.denied_commands.empty()) << id;
    const auto& values = *e.allowed_scope;
    ASSERT_FALSE(values.empty()) << id;
    // The hyphen in "scope-app-" matters: "scope-appdata" does not match it and goes through the
    // one-folder rule below.
    if (id.starts_with("scope-app-") || id == "scope-app") continue;  // five folders at once
    // One folder: its variable is the stem in capitals after "$".
    std::string stem = id.substr(6);
    std::string suffix;
    for (const char* s : {"-index", "-recursive"})
      if (stem.ends_with(s)) {
        suffix = s;
        stem.resize(stem.size() - suffix.size());
      }
    std::string var = "$";
    // Works for the letters a to z only. A hyphen left in the stem would turn into character 13
    // and the comparison would fail.
    for (char c : stem) var.push_back(static_cast<char>(c - 'a' + 'A'));
    std::vector<json> want{json{{"path", var}}};
    if (suffix.empty()) want.push_back(json{{"path", var + "/*"}});
    if (suffix == "-recursive") want.push_back(json{{"path", var + "/**"}});
    EXPECT_EQ(values, want) << id;
  }
  EXPECT_EQ(scope_entries, 75u);
  EXPECT_EQ(*entry("fs", "scope-appdata").allowed_scope, paths({"$APPDATA", "$APPDATA/*"}));
  EXPECT_EQ(*entry("fs", "scope-appdata-index").allowed_scope, paths({"$APPDATA"}));
  EXPECT_EQ(*entry("fs", "scope-template-recursive").allowed_scope,
            paths({"$TEMPLATE", "$TEMPLATE/**"}));
  EXPECT_EQ(*entry("fs", "scope-app").allowed_scope,
            paths({"$APPCONFIG", "$APPCONFIG/*", "$APPDATA", "$APPDATA/*", "$APPLOCALDATA",
                   "$APPLOCALDATA/*", "$APPCACHE", "$APPCACHE/*", "$APPLOG", "$APPLOG/*"}));
  EXPECT_EQ(*entry("fs", "scope-app-index").allowed_scope,
            paths({"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"}));
  EXPECT_EQ(entry("fs", "scope-app-recursive").allowed_scope->size(), 10u);
  EXPECT_EQ(entry("fs", "scope-app-recursive").allowed_scope->at(1), json({{"path", "$APPCONFIG/**"}}));
}

TEST_F(CatalogueTest, AccessSetsInOrder) {
  const auto& fs = record("fs");
  // Words and suffixes are in the byte order of the finished names, since the map is walked in
  // step with them. "app" comes before "appcache" and "temp" before "template" because a hyphen
  // sorts before any letter.
  const char* words[] = {"app",     "appcache", "appconfig", "appdata",  "applocaldata",
                         "applog",  "audio",    "cache",     "config",   "data",
                         "desktop", "document", "download",  "exe",      "font",
                         "home",    "localdata", "log",      "picture",  "public",
                         "resource", "runtime", "temp",      "template", "video"};
  const char* suffixes[] = {"-meta",  "-meta-recursive",  "-read",
                            "-read-recursive", "-write", "-write-recursive"};
  auto it = fs.groups.begin();
  for (const char* w : words) {
    for (const char* s : suffixes) {
      // Ends the test before the iterator is dereferenced, in case there are fewer groups than
      // names.
      ASSERT_NE(it, fs.groups.end());
      EXPECT_EQ(it->first, std::string("allow-") + w + s);
      const auto& members = it->second.members;
      ASSERT_EQ(members.size(), 2u) << it->first;
      // The first member must be an entry with commands and the second an entry with path values.
      const auto* bundle = fs.entry(members[0]);
      const auto* scope = fs.entry(members[1]);
      ASSERT_TRUE(bundle && scope) << it->first;
      EXPECT_FALSE(bundle->allowed_commands.empty()) << it->first;
      EXPECT_TRUE(scope->allowed_scope.has_value()) << it->first;
      ++it;
    }
  }
  ASSERT_NE(it, fs.groups.end());
  EXPECT_EQ(it->first, "deny-default");
  EXPECT_EQ(it->second.members, (Strings{"deny-webview-data-linux", "deny-webview-data-windows"}));
  EXPECT_EQ(++it, fs.groups.end());

  EXPECT_EQ(fs.group("allow-download-read-recursive")->members,
            (Strings{"read-all", "scope-download-recursive"}));
  // The plain "-meta" group uses the "-index" scope, whereas "-write" uses the scope without a
  // suffix. The recursive groups shown here use the "-recursive" scope.
  EXPECT_EQ(fs.group("allow-app-meta")->members, (Strings{"read-meta", "scope-app-index"}));
  EXPECT_EQ(fs.group("allow-audio-meta-recursive")->members,
            (Strings{"read-meta", "scope-audio-recursive"}));
  EXPECT_EQ(fs.group("allow-temp-write")->members, (Strings{"write-all", "scope-temp"}));
  // The default group is reachable only through default_group, not by name among the further
  // groups.
  EXPECT_EQ(fs.group("default"), nullptr);
}

// Expanding the file-system default group through its members gives only
// the names of its two bundles and nothing denied.
TEST_F(CatalogueTest, FileSystemDefaultGroupExpands) {
  const auto& fs = record("fs");
  Strings allowed, denied;
  std::size_t scope_values = 0;
  // Serves as a stack. Members go on in reverse so that the first one is popped first, which keeps
  // the collected commands in member order.
  std::vector<std::string> pending(fs.default_group->members.rbegin(),
                                   fs.default_group->members.rend());
  while (!pending.empty()) {
    std::string m = pending.back();
    pending.pop_back();
    if (const auto* e = fs.entry(m)) {
      allowed.insert(allowed.end(), e->allowed_commands.begin(), e->allowed_commands.end());
      denied.insert(denied.end(), e->denied_commands.begin(), e->denied_commands.end());
      scope_values += e->allowed_scope ? e->allowed_scope->size() : 0;
    } else {
      const auto* g = fs.group(m);
      ASSERT_NE(g, nullptr) << m;
      // Replaces a group by its members at the point where it stood. Here that is "deny-default",
      // whose two entries add neither commands nor scope values.
      pending.insert(pending.end(), g->members.rbegin(), g->members.rend());
    }
  }
  EXPECT_EQ(allowed, (Strings{"mkdir", "scope-app-index", "read_dir", "read_file",
                              "read_text_file", "read_text_file_lines",
                              "read_text_file_lines_next", "exists", "scope-app-recursive"}));
  EXPECT_TRUE(denied.empty());
  // Stays at zero because the scope names collected in `allowed` are plain strings there, and the
  // loop does not look them up as entries.
  EXPECT_EQ(scope_values, 0u);
}

TEST_F(CatalogueTest, DumpKeepsAbsentApartFromEmpty) {
  auto dump = dump_permission_catalogue(*catalogue);
  ASSERT_EQ(dump.size(), 21u);
  EXPECT_EQ(dump.begin().key(), "autostart");
  // Compares the exact text, so it fixes the order of the fields, shows absent fields left out and
  // keeps the empty lists and the empty "groups" object.
  EXPECT_EQ(dump["log"].dump(),
            R"({"default_group":{"identifier":"default","description":"","members":["allow-log"]},)"
            R"("entries":{"allow-log":{"identifier":"allow-log","allowed_commands":["log"],)"
            R"("denied_commands":[]},"deny-log":{"identifier":"deny-log","allowed_commands":[],)"
            R"("denied_commands":["log"]}},"groups":{}})");
  EXPECT_EQ(dump["fs"]["entries"]["scope-exe-index"]["allowed_scope"].dump(),
            R"([{"path":"$EXE"}])");
  EXPECT_FALSE(dump["fs"]["entries"]["scope"].contains("allowed_scope"));

  auto table = dump_command_permission_table(build_command_permission_table());
  // The reference 6 is the number that the table gives to "write_text_file", and the grant must be
  // printed once, not twice.
  EXPECT_EQ(table["allowed_keys"]["plugin:fs|write_text_file"].dump(),
            R"([{"scope_ref":6,"window_patterns":["main"],"webview_patterns":[],"context":"local"}])");
  EXPECT_EQ(table["command_scopes"]["3"]["allow_values"].size(), 3u);
  EXPECT_EQ(table["check_app_commands"], false);
}

}  // namespace
}  // namespace vellanes::config
