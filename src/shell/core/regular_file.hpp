#pragma once
// Reading a file that a user named: only a regular file is read, and opening
// it never waits (a FIFO or a device named like a document would otherwise
// hold the caller until another process writes to it). A refusal says what
// the path is, without repeating the path.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "types/result.hpp"

namespace vellanes::shell {

// What identifies one state of a file on disk: its device, inode, size and
// modification time. Another program that writes the file in place, or
// replaces it, gives another token. An opaque text, so that no number loses
// precision on its way to the interface.
std::string file_version_token(std::uint64_t device, std::uint64_t inode, std::uint64_t size,
                               std::int64_t mtime_ns);

struct RegularFile {
  std::vector<std::uint8_t> bytes;
  // The token of the file as it was read (taken from the open file itself).
  std::string version;
  // The absolute path of the file that was read, with every symbolic link
  // resolved; the path itself when the system cannot tell.
  std::string resolved_path;
};

// The whole content of the regular file at `path`. Errors: "it does not
// exist", "it is a folder", "it is not a regular file", "it is a symbolic
// link to a missing file", "its symbolic links form a loop", or "it cannot
// be read: " and the system's reason.
Result<RegularFile> read_regular_file(const std::string& path);

// The token of the file now at `path` (links followed); none when nothing is
// there.
std::optional<std::string> current_file_version(const std::string& path);

}  // namespace vellanes::shell
