#pragma once
// The permission authority: tests every service call from the interface
// against the command permission table and hands the admitted call the scope
// values of the grants that admitted it.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/permissions/catalogue.hpp"
#include "config/permissions/table.hpp"
#include "types/json.hpp"
#include "types/result.hpp"

namespace vellanes::config {

struct Caller {
  std::string window_label;   // "main"
  std::string webview_label;  // "main"
  bool local = false;         // the page is one the application serves itself
  std::string url;            // the page's address (matters when not local)
};

struct Admission {
  std::string service;  // the part after "plugin:" up to the first "|"
  std::string command;  // the part after the first "|" ("" when there is none)
  std::vector<json> allowed;  // scope values, in grant order
  std::vector<json> denied;
  std::optional<json> global_allowed;  // none in this application
  std::optional<json> global_denied;   // none in this application
  std::vector<CommandGrant> grants;    // the grants that admitted the call
};

// What a scoped command is to respect, gathered from the grants that
// admitted its call.
struct CallScope {
  std::vector<json> allowed;
  std::vector<json> denied;
  const CommandScope* global = nullptr;  // the service's global scope, if any
};

class PermissionAuthority {
 public:
  PermissionAuthority(std::shared_ptr<const CommandPermissionTable> table,
                      std::shared_ptr<const PermissionCatalogue> catalogue);
  ~PermissionAuthority();

  // A refused call fails with "Command {full name} not allowed by ACL".
  // A name without "plugin:" is admitted untested (service "", command the
  // whole name) unless the table asks for the program's commands to be
  // tested too.
  Result<Admission> test(std::string_view call_name, const Caller& caller) const;

  // The scope values of `grants` (in grant order) and the global scope of
  // `service`.
  CallScope scope_of(const std::vector<CommandGrant>& grants, std::string_view service) const;

  const CommandPermissionTable& table() const { return *table_; }
  const PermissionCatalogue* catalogue() const { return catalogue_.get(); }

 private:
  std::shared_ptr<const CommandPermissionTable> table_;
  std::shared_ptr<const PermissionCatalogue> catalogue_;
};

// Wildcard match of a whole text: "*" any run (including "/"), "?" one
// character, "[...]" one character of the list ("a-z" stands for a range).
// Case-sensitive; characters are UTF-8 code points.
bool wildcard_match(std::string_view pattern, std::string_view text);

// Whether a grant admits a call from `caller`.
bool grant_matches(const CommandGrant& grant, const Caller& caller);

// The table and the catalogue, built and joined. Runs on the context thread.
std::shared_ptr<const PermissionAuthority> build_permission_authority();

}  // namespace vellanes::config
