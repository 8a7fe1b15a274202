#pragma once
// Release date-times: read from RFC 3339 text and kept in their own UTC
// offset; written for the interface as "2025-02-25 14:25:55.0 +00:00:00".
#include <cstdint>
#include <string>
#include <string_view>

#include "types/result.hpp"

namespace vellanes::shell::updater {

struct OffsetDateTime {
  std::int32_t year = 1970;
  unsigned month = 1;  // 1..12
  unsigned day = 1;    // 1..31
  unsigned hour = 0, minute = 0, second = 0;
  std::uint32_t nanosecond = 0;  // 0..999'999'999
  std::int32_t offset_seconds = 0;  // east of UTC
  bool operator==(const OffsetDateTime&) const = default;
};

Result<OffsetDateTime> parse_rfc3339(std::string_view text);

// Date, blank, time of day (hour without leading zero, a fraction always
// present without trailing zeros), blank, offset with seconds.
std::string format_release_date(const OffsetDateTime& t);

}  // namespace vellanes::shell::updater
