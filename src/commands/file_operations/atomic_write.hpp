#pragma once
// Saves a document by writing a temporary file beside it and renaming it over.
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "types/json.hpp"
#include "types/result.hpp"

namespace vellanes::commands::file_operations {

// A text given as pieces written one after the other (a document made of
// records kept in several places), without joining them first.
using TextPieces = std::span<const std::string_view>;

Status atomic_write(const std::string& file_path, std::string_view content);
Status atomic_write(const std::string& file_path, TextPieces content);

enum class WriteOutcome { Written, Changed, Deleted };

// A write that replaces the document only while it is still the version the
// caller last read or wrote (a token of shell::read_regular_file). Another
// program's change or removal is left in place: Changed (with the version now
// there) or Deleted, and nothing is written. Written gives the new version.
// An empty expected version writes whatever is there (or not), and still
// answers the new version.
struct GuardedWrite {
  WriteOutcome outcome;
  std::optional<std::string> version;
};
Result<GuardedWrite> atomic_write_unchanged(const std::string& file_path, std::string_view content,
                                            const std::string& expected_version);
Result<GuardedWrite> atomic_write_unchanged(const std::string& file_path, TextPieces content,
                                            const std::string& expected_version);
// {"written": true|false, "conflict": "changed"|"deleted" (refused only), "version": token or null}
ordered_json to_ordered_json(const GuardedWrite& write);
void remove_temp_file(const std::string& temp_path);
// Waits until no atomic write is running, at most `limit`; false when one
// still runs then. For an orderly end of the process.
bool wait_for_running_writes(std::chrono::milliseconds limit);

}  // namespace vellanes::commands::file_operations
