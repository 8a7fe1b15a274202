#include "shell/services/path_scope.hpp"

namespace vellanes::shell::services {
namespace {

bool match_from(std::string_view p, std::string_view s) {
  while (!p.empty()) {
    if (p.starts_with("**")) {
      p.remove_prefix(2);
      for (std::size_t i = 0; i <= s.size(); ++i)
        if (match_from(p, s.substr(i))) return true;
      return false;
    }
    if (p.front() == '*') {
      p.remove_prefix(1);
      for (std::size_t i = 0; i <= s.size(); ++i) {
        if (match_from(p, s.substr(i))) return true;
        if (i < s.size() && s[i] == '/') return false;
      }
      return false;
    }
    if (s.empty()) return false;
    if (p.front() != '?' && p.front() != s.front()) return false;
    if (p.front() == '?' && s.front() == '/') return false;
    p.remove_prefix(1);
    s.remove_prefix(1);
  }
  return s.empty();
}

void collect(const std::vector<json>& values, std::vector<std::string>& out) {
  for (const auto& v : values)
    if (v.is_object() && v.contains("path") && v["path"].is_string()) out.push_back(v["path"]);
}

}  // namespace

bool path_pattern_match(std::string_view pattern, std::string_view path) { return match_from(pattern, path); }

PathScope::PathScope(const std::vector<json>& allowed, const std::vector<json>& denied) {
  collect(allowed, allowed_);
  collect(denied, denied_);
}

bool PathScope::allows(std::string_view path) const {
  for (const auto& d : denied_)
    if (path_pattern_match(d, path)) return false;
  for (const auto& a : allowed_)
    if (path_pattern_match(a, path)) return true;
  return false;
}

}  // namespace vellanes::shell::services
