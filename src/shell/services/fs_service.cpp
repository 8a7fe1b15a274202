/*
 * Carries out the file commands of the interface and answers each through the call's responder.
 * Every command first sends its path, or both paths for a rename, through scoped_path and uses
 * only the normalised text that comes back. The remaining arguments are checked next, and only
 * then is the disk touched, so a malformed call changes nothing. The write commands and create
 * share write_all.
 */
#include "shell/services/fs_service.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "shell/core/regular_file.hpp"
#include "shell/services/path_scope.hpp"
#include "shell/services/service_args.hpp"
#include "types/utf8.hpp"

namespace vellanes::shell::services {
namespace {

namespace fs = std::filesystem;

// Gives back the very text the scope test saw, so the check and the later file call name the same
// path. Normalising works on the text alone, which lets it handle files that do not exist yet:
// "/a/b/../c" becomes "/a/c".
Result<std::string> scoped_path(const Invocation& call, const char* key) {
  auto raw = path_arg(call.arguments, key);
  if (!raw) return raw;
  fs::path path(raw.value());
  if (!path.is_absolute()) return fail(fmt::format("path must be absolute: {}", raw.value()));
  std::string normal = path.lexically_normal().string();
  // The scope is built anew from this call's own allowed and denied lists; nothing is remembered
  // between calls.
  if (!PathScope(call.allowed_scopes, call.denied_scopes).allows(normal))
    return fail(fmt::format("forbidden path: {}", normal));
  return normal;
}

// Creates the file if needed, then appends or replaces. With size 0 the loop is skipped, so only
// the open has an effect: a new empty file, or an old one emptied unless `append` is set.
Status write_all(const std::string& path, const char* data, std::size_t size, bool append) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) return fail(fmt::format("failed to open file at path: {} with error: {}", path, std::strerror(errno)));
  std::size_t done = 0;
  // write may take fewer bytes than offered. If 4 of 10 go through, `done` is 4 and the next turn
  // offers the remaining 6.
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    // A signal before any byte was written is no failure; the same piece is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first because close may overwrite errno.
      int err = errno;
      ::close(fd);
      return fail(fmt::format("failed to write file at path: {} with error: {}", path, std::strerror(err)));
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only on close, so its result counts as part of the
  // write.
  if (::close(fd) != 0) return fail(fmt::format("failed to write file at path: {} with error: {}", path, std::strerror(errno)));
  return success();
}

// Turns a JSON array of numbers into raw bytes. One bad element, such as 256, -1 or 1.5, refuses
// the whole array; an empty array is valid and gives no bytes.
Result<std::vector<char>> bytes_arg(const json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_array()) return fail(fmt::format("invalid type for {}: expected an array of bytes", key));
  std::vector<char> out;
  out.reserve(it->size());
  for (const auto& b : *it) {
    // Read as the JSON number it is: a huge unsigned one must not wrap into range.
    const bool byte = b.is_number_unsigned() ? b.get<std::uint64_t>() <= 255
                                              : b.is_number_integer() && b.get<std::int64_t>() >= 0 &&
                                                    b.get<std::int64_t>() <= 255;
    if (!byte) return fail(fmt::format("invalid value in {}: expected a byte from 0 to 255", key));
    // Keeps the eight bits: where char is signed, 200 is held as -56 and still written as 200.
    out.push_back(static_cast<char>(b.get<std::int64_t>()));
  }
  return out;
}

}  // namespace

// Returns true once the command is recognised, even when it was rejected; the comma expressions
// reject and return true in one step. False means the command is unknown here and no answer was
// given.
bool FsService::handle(AppHandle, const std::string& command, Invocation& call) {
  auto& r = *call.responder;
  const auto& args = call.arguments;

  if (command == "exists") {
    auto path = scoped_path(call, "path");
    if (!path) return r.reject(path.error()), true;
    std::error_code ec;
    // symlink_status does not follow a final link, so a link whose target is gone still exists. A
    // missing path resolves false rather than rejecting.
    r.resolve(fs::exists(fs::symlink_status(path.value(), ec)));
    return true;
  }
  if (command == "read_text_file") {
    auto path = scoped_path(call, "path");
    if (!path) return r.reject(path.error()), true;
    auto file = read_regular_file(path.value());
    if (!file) return r.reject(fmt::format("failed to open file at path: {} with error: {}", path.value(), file.error())), true;
    // Refers into `file`, which has to live until the text has been made from it.
    const auto& bytes = file.value().bytes;
    // Bytes that are not valid UTF-8 become U+FFFD rather than failing the read.
    r.resolve(valid_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    return true;
  }
  if (command == "write_text_file") {
    auto path = scoped_path(call, "path");
    if (!path) return r.reject(path.error()), true;
    auto contents = text_arg(args, "contents");
    if (!contents) return r.reject(contents.error()), true;
    auto append = bool_arg(args, "append", false);
    if (!append) return r.reject(append.error()), true;
    auto written = write_all(path.value(), contents.value().data(), contents.value().size(), append.value());
    if (!written) return r.reject(written.error()), true;
    r.resolve(nullptr);
    return true;
  }
  if (command == "write_file") {
    auto path = scoped_path(call, "path");
    if (!path) return r.reject(path.error()), true;
    auto data = bytes_arg(args, "data");
    if (!data) return r.reject(data.error()), true;
    auto append = bool_arg(args, "append", false);
    if (!append) return r.reject(append.error()), true;
    auto written = write_all(path.value(), data.value().data(), data.value().size(), append.value());
    if (!written) return r.reject(written.error()), true;
    r.resolve(nullptr);
    return true;
  }
  if (command == "create") {
    auto path = scoped_path(call, "path");
    if (!path) return r.reject(path.error()), true;
    // Opening with truncation does all the work, so creating over an existing file empties it.
    auto written = write_all(path.value(), "", 0, false);
    if (!written) return r.reject(written.error()), true;
    r.resolve(nullptr);
    return true;
  }
  if (command == "remove") {
    auto path = scoped_path(call, "path");
    if (!path) return r.reject(path.error()), true;
    auto recursive = bool_arg(args, "recursive", false);
    if (!recursive) return r.reject(recursive.error()), true;
    std::error_code ec;
    // A path that is already gone sets no error and resolves as removed. Without `recursive`, a
    // folder that still has entries fails.
    if (recursive.value()) fs::remove_all(path.value(), ec); else fs::remove(path.value(), ec);
    if (ec) return r.reject(fmt::format("failed to remove path: {} with error: {}", path.value(), ec.message())), true;
    r.resolve(nullptr);
    return true;
  }
  if (command == "rename") {
    auto from = scoped_path(call, "oldPath");
    if (!from) return r.reject(from.error()), true;
    auto to = scoped_path(call, "newPath");
    if (!to) return r.reject(to.error()), true;
    // POSIX rename replaces an existing target file in one step, and fails with EXDEV when the two
    // paths lie on different file systems.
    if (::rename(from.value().c_str(), to.value().c_str()) != 0)
      return r.reject(fmt::format("failed to rename old path: {} to new path: {} with error: {}", from.value(), to.value(), std::strerror(errno))), true;
    r.resolve(nullptr);
    return true;
  }
  return false;
}

}  // namespace vellanes::shell::services
