#pragma once
// Release versions as the manifests carry them: semantic versions with an
// optional leading "v", compared by semantic-version precedence.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "types/result.hpp"

namespace vellanes::shell::updater {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers after "-"
  std::string build;                     // after "+", ignored for precedence

  // Precedence: major, minor, patch, then a version without a pre-release
  // ranks above one with it; identifiers compare numerically when both are
  // numeric, numeric below alphanumeric, and a shorter list first.
  std::strong_ordering operator<=>(const Version& other) const;
  bool operator==(const Version& other) const { return (*this <=> other) == 0; }
  std::string to_string() const;
};

Result<Version> parse_version(std::string_view text);

}  // namespace vellanes::shell::updater
