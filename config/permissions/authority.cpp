/*
 * Decides whether a caller may run a named command and collects the scope values that go with the
 * permission. A call name is looked up whole in a prebuilt table: a denied key ends the matter,
 * otherwise the grants stored for it are filtered by the caller's origin and by its webview or
 * window label. The grants that survive supply the command scopes, and the service's name supplies
 * the global scope. Labels and URLs are compared through a small wildcard matcher that works on
 * code points, so "?" consumes a whole character rather than one byte.
 */
#include "config/permissions/authority.hpp"

#include <fmt/format.h>

namespace vellanes::config {
namespace {

constexpr std::string_view kServicePrefix = "plugin:";

// Decodes UTF-8 into code points; a byte that starts no valid sequence
// stands for itself.
std::u32string decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    // The high bits of the lead byte give the length; 0 marks a byte that can't start a sequence,
    // such as a continuation byte.
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    char32_t cp = 0;
    // A sequence cut off by the end of the text is rejected here, before the loop below could read
    // past it.
    bool valid = len != 0 && i + len <= text.size();
    if (valid) {
      cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
      for (std::size_t k = 1; k < len; ++k) {
        unsigned char c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80) {
          valid = false;
          break;
        }
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 =
        // 0xE9.
        cp = (cp << 6) | (c & 0x3F);
      }
    }
    if (!valid) {
      out.push_back(b);
      // Only the bad lead byte is skipped, so the bytes after it are decoded afresh: E2 41 gives
      // E2 and then "A".
      ++i;
    } else {
      out.push_back(cp);
      i += len;
    }
  }
  return out;
}

// A bracketed list starting at p[at] == '['. Returns the index just past the
// closing ']', or 0 when the list is not closed (then '[' is a plain
// character). A ']' right after '[' belongs to the list.
std::size_t list_end(const std::u32string& p, std::size_t at) {
  std::size_t i = at + 1;
  // In "[]a]" the first "]" is a member and the result is 4, while "[]" alone counts as not
  // closed.
  if (i < p.size() && p[i] == U']') ++i;
  while (i < p.size() && p[i] != U']') ++i;
  return i < p.size() ? i + 1 : 0;
}

// There is no negation: "[!a]" matches "!" or "a".
bool list_has(const std::u32string& p, std::size_t open, std::size_t end, char32_t c) {
  // Members lie between p[open] == '[' and p[end - 1] == ']'.
  for (std::size_t i = open + 1; i + 1 < end; ++i) {
    // A range needs its upper end before the closing bracket. "[a-z]" has one; in "[a-]" both "a"
    // and "-" are plain members. A reversed range such as "[z-a]" matches nothing.
    if (i + 2 < end - 1 && p[i + 1] == U'-') {
      if (p[i] <= c && c <= p[i + 2]) return true;
      i += 2;
    } else if (p[i] == c) {
      return true;
    }
  }
  return false;
}

}  // namespace

// The pattern must cover the whole subject, case matters, and "*" also crosses "/". For "a*c"
// against "abcc", the star first takes nothing, then "b", then "bc", after which the last "c"
// fits.
bool wildcard_match(std::string_view pattern_text, std::string_view subject) {
  const std::u32string p = decode(pattern_text);
  const std::u32string t = decode(subject);
  // Greedy scan that returns to the last "*" on a mismatch; no recursion.
  std::size_t pi = 0, ti = 0;
  std::size_t star = std::u32string::npos, star_t = 0;
  while (ti < t.size()) {
    if (pi < p.size()) {
      char32_t pc = p[pi];
      if (pc == U'*') {
        star = pi++;
        star_t = ti;
        continue;
      }
      if (pc == U'?') {
        ++pi;
        ++ti;
        continue;
      }
      if (pc == U'[') {
        // A closed list that lacks the character falls through to the retry below; "[" is compared
        // literally only when the list is not closed.
        if (std::size_t end = list_end(p, pi); end != 0) {
          if (list_has(p, pi, end, t[ti])) {
            pi = end;
            ++ti;
            continue;
          }
        } else if (t[ti] == pc) {
          ++pi;
          ++ti;
          continue;
        }
      } else if (pc == t[ti]) {
        ++pi;
        ++ti;
        continue;
      }
    }
    // With no star behind it, a mismatch is final, as nothing earlier in the pattern can stretch.
    if (star == std::u32string::npos) return false;
    pi = star + 1;
    // The last star takes one more character and the pattern resumes just after it.
    ti = ++star_t;
  }
  while (pi < p.size() && p[pi] == U'*') ++pi;
  // Pattern left over apart from stars means the subject was too short, as with "ab" against "a".
  return pi == p.size();
}

// Local grants serve only local callers, and URL grants only remote ones. After that, one matching
// webview or window pattern is enough; a grant with neither kind of pattern matches nobody.
bool grant_matches(const CommandGrant& grant, const Caller& caller) {
  if (grant.context.is_local()) {
    if (!caller.local) return false;
  } else if (caller.local || !wildcard_match(grant.context.url_pattern, caller.url)) {
    return false;
  }
  for (const auto& pattern : grant.webview_patterns)
    if (wildcard_match(pattern, caller.webview_label)) return true;
  for (const auto& pattern : grant.window_patterns)
    if (wildcard_match(pattern, caller.window_label)) return true;
  return false;
}

// The table must not be null, since test and scope_of dereference it unchecked.
PermissionAuthority::PermissionAuthority(std::shared_ptr<const CommandPermissionTable> table,
                                         std::shared_ptr<const PermissionCatalogue> catalogue)
    : table_(std::move(table)), catalogue_(std::move(catalogue)) {}

PermissionAuthority::~PermissionAuthority() = default;

Result<Admission> PermissionAuthority::test(std::string_view call_name,
                                            const Caller& caller) const {
  Admission admission;
  const bool service_call = call_name.starts_with(kServicePrefix);
  if (service_call) {
    std::string_view rest = call_name.substr(kServicePrefix.size());
    auto bar = rest.find('|');
    // "plugin:a|b|c" gives service "a" and command "b|c". Without a bar, the whole rest is the
    // service and the command stays unset.
    admission.service = std::string(rest.substr(0, bar));
    if (bar != std::string_view::npos) admission.command = std::string(rest.substr(bar + 1));
  } else {
    // The program's own commands: the dispatcher answers them.
    admission.command = std::string(call_name);
    // This admission carries no grants or scopes, so an empty grant list in a success does not
    // mean refusal.
    if (!table_->check_app_commands) return admission;
  }

  // All refusals share one message, so the caller can't tell a denied key from a missing or
  // unmatched grant.
  auto refuse = [&] { return fail(fmt::format("Command {} not allowed by ACL", call_name)); };
  const std::string key(call_name);
  // Denial comes first and ignores who is calling, so it overrides any grant for the same key.
  if (table_->denied_keys.contains(key)) return refuse();
  auto it = table_->allowed_keys.find(key);
  if (it == table_->allowed_keys.end()) return refuse();
  for (const auto& grant : it->second)
    if (grant_matches(grant, caller)) admission.grants.push_back(grant);
  if (admission.grants.empty()) return refuse();

  // Only the grants that matched this caller contribute scope values.
  CallScope scope = scope_of(admission.grants, admission.service);
  admission.allowed = std::move(scope.allowed);
  admission.denied = std::move(scope.denied);
  if (scope.global) {
    admission.global_allowed = json(scope.global->allow_values);
    admission.global_denied = json(scope.global->deny_values);
  }
  return admission;
}

// Values are appended in grant order without removing duplicates: two grants that refer to the
// same scope add its values twice.
CallScope PermissionAuthority::scope_of(const std::vector<CommandGrant>& grants,
                                        std::string_view service) const {
  CallScope scope;
  for (const auto& grant : grants) {
    if (!grant.scope_ref) continue;
    auto found = table_->command_scopes.find(*grant.scope_ref);
    if (found == table_->command_scopes.end()) continue;  // the builder never leaves one dangling
    const CommandScope& s = found->second;
    scope.allowed.insert(scope.allowed.end(), s.allow_values.begin(), s.allow_values.end());
    scope.denied.insert(scope.denied.end(), s.deny_values.begin(), s.deny_values.end());
  }
  // The global scope is handed out as a pointer into the table, not a copy, so it must not outlive
  // the table; test copies the values out.
  if (auto g = table_->global_scopes.find(std::string(service)); g != table_->global_scopes.end())
    scope.global = &g->second;
  return scope;
}

// Each call builds a new table and catalogue, so an authority already handed out keeps the ones it
// was made with.
std::shared_ptr<const PermissionAuthority> build_permission_authority() {
  auto table = std::make_shared<const CommandPermissionTable>(build_command_permission_table());
  auto catalogue = std::make_shared<const PermissionCatalogue>(build_permission_catalogue());
  return std::make_shared<const PermissionAuthority>(std::move(table), std::move(catalogue));
}

}  // namespace vellanes::config
