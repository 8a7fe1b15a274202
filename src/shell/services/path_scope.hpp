#pragma once
// Path scopes of the file-system and opener services: a path is reachable
// when it matches an allowed pattern and no denied one. "**" matches any run
// of characters, "*" any run without "/", "?" one character.
#include <string>
#include <string_view>
#include <vector>

#include "types/json.hpp"

namespace vellanes::shell::services {

bool path_pattern_match(std::string_view pattern, std::string_view path);

class PathScope {
 public:
  PathScope(const std::vector<json>& allowed, const std::vector<json>& denied);
  bool allows(std::string_view path) const;

 private:
  std::vector<std::string> allowed_;
  std::vector<std::string> denied_;
};

}  // namespace vellanes::shell::services
