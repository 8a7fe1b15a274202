#pragma once
// The permission catalogue: for every service, the permissions that exist
// for its commands (entries), its default group and its further groups.
// Nothing reads it while the application runs; it travels with the
// permission authority for completeness.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "types/json.hpp"

namespace vellanes::config {

struct PermissionEntry {
  std::optional<std::uint64_t> version;  // never zero when present
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  // Absent and empty are different states.
  std::optional<std::vector<json>> allowed_scope;
  std::optional<std::vector<json>> denied_scope;
  std::optional<std::vector<std::string>> platforms;
  bool operator==(const PermissionEntry&) const = default;
};

// A member is a bare identifier of an entry or group of the same record, or
// "<service key>:<identifier>" naming one of another record (the service key
// may itself hold a colon; the identifier is the part after the last one).
struct PermissionGroup {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;
  bool operator==(const PermissionGroup&) const = default;
};

struct ServicePermissions {
  std::optional<PermissionGroup> default_group;
  std::map<std::string, PermissionEntry> entries;
  std::map<std::string, PermissionGroup> groups;
  std::optional<json> scope_schema;

  const PermissionEntry* entry(std::string_view identifier) const;
  const PermissionGroup* group(std::string_view identifier) const;  // not "default"
};

// Service key -> record, in byte order of the keys.
class PermissionCatalogue {
 public:
  using Records = std::map<std::string, ServicePermissions>;

  const ServicePermissions* find(std::string_view service_key) const;
  // Inserts a record under a key that must not be present yet.
  void insert(std::string service_key, ServicePermissions record);

  const Records& records() const { return records_; }
  std::size_t size() const { return records_.size(); }
  Records::const_iterator begin() const { return records_.begin(); }
  Records::const_iterator end() const { return records_.end(); }

 private:
  Records records_;
};

// A member text split into the record it names and the identifier there;
// `service_key` is empty for a bare identifier (same record).
struct MemberReference {
  std::string_view service_key;
  std::string_view identifier;
};
MemberReference parse_member(std::string_view member);

// "allow-"/"deny-" + the command name with every "_" turned into "-".
std::string permission_identifier(std::string_view prefix, std::string_view command);

// The catalogue of all 21 service records. Fixed data; cannot fail.
PermissionCatalogue build_permission_catalogue();

// The catalogue as JSON: records, entries and groups in byte order; absent
// optional fields are left out, empty lists are kept.
ordered_json dump_permission_catalogue(const PermissionCatalogue& catalogue);

}  // namespace vellanes::config
