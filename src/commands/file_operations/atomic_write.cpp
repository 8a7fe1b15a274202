#include "commands/file_operations/atomic_write.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <fmt/format.h>

#include "shell/core/logging.hpp"
#include "shell/core/regular_file.hpp"

namespace vellanes::commands::file_operations {
namespace {

constexpr std::string_view kTarget = "vellane_lib::commands::file_operations";

std::string os_error(int err) {
  return fmt::format("{} (os error {})", std::system_category().message(err), err);
}

Failure failed(std::string message) {
  log::error(kTarget, fmt::format("❌ ATOMIC_WRITE - {}", message));
  return fail(std::move(message));
}

std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// The path without its last component: "" for a bare file name, "/" for a
// file in the root; none for an empty path or the root itself.
std::optional<std::string> parent_folder(std::string_view path) {
  path = without_trailing_slashes(path);
  if (path.empty() || path == "/") return std::nullopt;
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::string();
  std::string_view parent = path.substr(0, slash);
  while (!parent.empty() && parent.back() == '/') parent.remove_suffix(1);
  if (parent.empty()) return std::string("/");
  return std::string(parent);
}

// Saves of one document are serialised: they share one temporary file, and
// two overlapping saves could otherwise rename a half-written file over it.
class PathLocks {
  struct Slot {
    std::mutex mutex;
    int users = 0;
  };

 public:
  class Guard {
   public:
    Guard(PathLocks& owner, std::string key) : owner_(owner), key_(std::move(key)), slot_(owner_.acquire(key_)) {
      slot_->mutex.lock();
    }
    ~Guard() {
      slot_->mutex.unlock();
      owner_.release(key_);
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    PathLocks& owner_;
    std::string key_;
    Slot* slot_;
  };

 private:
  Slot* acquire(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto& slot = slots_[key];
    if (!slot) slot = std::make_unique<Slot>();
    ++slot->users;
    return slot.get();
  }
  void release(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = slots_.find(key);
    if (it != slots_.end() && --it->second->users == 0) slots_.erase(it);
  }
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<Slot>> slots_;
};

// The writes in progress, so that the process can let them end before it exits.
struct RunningWrites {
  std::mutex mutex;
  std::condition_variable idle;
  int count = 0;
};
RunningWrites& running_writes() {
  static RunningWrites running;
  return running;
}
class RunningWrite {
 public:
  RunningWrite() {
    std::lock_guard lock(running_writes().mutex);
    ++running_writes().count;
  }
  ~RunningWrite() {
    auto& running = running_writes();
    std::lock_guard lock(running.mutex);
    if (--running.count == 0) running.idle.notify_all();
  }
  RunningWrite(const RunningWrite&) = delete;
  RunningWrite& operator=(const RunningWrite&) = delete;
};

PathLocks& path_locks() {
  static PathLocks locks;
  return locks;
}

// One key per document, however its folder is spelled.
std::string lock_key(const std::string& parent, std::string_view path) {
  path = without_trailing_slashes(path);
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  char resolved[PATH_MAX];
  if (::realpath(parent.c_str(), resolved) != nullptr) return fmt::format("{}/{}", resolved, name);
  return std::string(path);
}

// Writes every byte of the pieces, one after the other, going on after
// partial writes and interruptions. Returns 0, or the error number.
int write_all(int fd, TextPieces pieces) {
  std::vector<iovec> left;
  left.reserve(pieces.size());
  for (const auto piece : pieces)
    if (!piece.empty()) left.push_back({const_cast<char*>(piece.data()), piece.size()});
  std::size_t first = 0;
  while (first < left.size()) {
    const int count = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
    const ssize_t n = ::writev(fd, left.data() + first, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return -1;  // the file takes no more bytes
    auto done = static_cast<std::size_t>(n);
    while (first < left.size() && done >= left[first].iov_len) done -= left[first++].iov_len;
    if (done != 0) {
      left[first].iov_base = static_cast<char*>(left[first].iov_base) + done;
      left[first].iov_len -= done;
    }
  }
  return 0;
}

int fsync_retrying(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

std::string write_error_text(int err) { return err == -1 ? "failed to write whole buffer" : os_error(err); }

// Makes the new name durable: the rename is only recorded in the folder.
void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int err = fd < 0 ? errno : fsync_retrying(fd);
  if (fd >= 0) ::close(fd);
  if (err != 0 && err != EINVAL) {  // EINVAL: the file system cannot sync folders
    log::warn(kTarget, fmt::format("⚠️ ATOMIC_WRITE - Unable to synchronize parent directory {}: {}", folder,
                                   os_error(err)));
  }
}

// An existing document that the caller may not write. Root may write
// anything, as everywhere else.
bool read_only_document(const std::string& file_path) {
  struct stat st {};
  if (::stat(file_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::faccessat(AT_FDCWD, file_path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

}  // namespace

void remove_temp_file(const std::string& temp_path) {
  struct stat st {};
  if (::lstat(temp_path.c_str(), &st) != 0) return;
  if (::unlink(temp_path.c_str()) == 0) {
    log::debug(kTarget, fmt::format("🧹 ATOMIC_WRITE - Temporary file cleaned up: {}", temp_path));
  } else {
    log::error(kTarget,
               fmt::format("⚠️ ATOMIC_WRITE - Failed to clean up temporary file {}: {}", temp_path, os_error(errno)));
  }
}

bool wait_for_running_writes(std::chrono::milliseconds limit) {
  auto& running = running_writes();
  std::unique_lock lock(running.mutex);
  return running.idle.wait_for(lock, limit, [&] { return running.count == 0; });
}

namespace {

// What a guarded write found in place of the version it was given.
struct Found {
  WriteOutcome outcome;
  std::optional<std::string> version;
};

// Under the document's lock: the document on disk is still the one the
// caller last read or wrote, or what is there instead.
std::optional<Found> changed_underneath(const std::string& file_path, const std::string& expected) {
  auto now = shell::current_file_version(file_path);
  if (!now) return Found{WriteOutcome::Deleted, std::nullopt};
  if (*now != expected) return Found{WriteOutcome::Changed, now};
  return std::nullopt;
}

Result<GuardedWrite> refused_write(const std::string& file_path, Found found) {
  log::warn(kTarget, fmt::format("⚠️ ATOMIC_WRITE - The document was {} by another program: {}",
                                 found.outcome == WriteOutcome::Deleted ? "deleted" : "changed", file_path));
  log::warn(kTarget, "⚠️ ATOMIC_WRITE - Target file remained unchanged");
  return GuardedWrite{found.outcome, std::move(found.version)};
}

// The three steps; with `expected`, a document that another program changed
// or removed since is left alone. Gives the version of the written file.
Result<GuardedWrite> write_document(const std::string& file_path, TextPieces content,
                                    const std::string* expected) {
  std::size_t size = 0;
  for (const auto piece : content) size += piece.size();
  const RunningWrite running;
  log::info(kTarget, "💾 ATOMIC_WRITE - Starting atomic write");
  log::debug(kTarget, fmt::format("📁 ATOMIC_WRITE - Target file: {}", file_path));
  log::debug(kTarget, fmt::format("📏 ATOMIC_WRITE - Content size: {} bytes", size));

  const auto parent = parent_folder(file_path);
  if (!parent) return failed("Unable to determine parent directory of target file");
  struct stat parent_stat {};
  if (::stat(parent->c_str(), &parent_stat) != 0) {
    return failed(fmt::format("Parent directory does not exist: {}", *parent));
  }

  const PathLocks::Guard guard(path_locks(), lock_key(*parent, file_path));
  if (expected && !expected->empty()) {
    if (auto found = changed_underneath(file_path, *expected)) return refused_write(file_path, std::move(*found));
  }

  // notes.vel -> notes.vel.tmp in the same folder (a trailing "/" is not
  // kept, so the temporary file never lands inside a folder of that name).
  const std::string temp_path = std::string(without_trailing_slashes(file_path)) + ".tmp";
  log::debug(kTarget, fmt::format("🔄 ATOMIC_WRITE - Temporary file: {}", temp_path));

  // Step 1. A leftover temporary file is reused; a symbolic link in its
  // place is refused rather than followed.
  log::debug(kTarget, "📝 ATOMIC_WRITE - Step 1/3: Creating temporary file");
  int fd;
  do {
    fd = ::open(temp_path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return failed(fmt::format("Unable to create temporary file {}: {}", temp_path, os_error(errno)));
  log::debug(kTarget, "✅ ATOMIC_WRITE - Temporary file created successfully");

  // The document keeps its access rights across the replacement.
  struct stat target_stat {};
  if (::stat(file_path.c_str(), &target_stat) == 0 && S_ISREG(target_stat.st_mode)) {
    (void)::fchmod(fd, target_stat.st_mode & 0777);
  }

  // Step 2.
  log::debug(kTarget, "📝 ATOMIC_WRITE - Step 2/3: Writing content");
  int err = write_all(fd, content);
  if (err == 0) err = fsync_retrying(fd);
  struct stat written {};
  if (err == 0 && ::fstat(fd, &written) != 0) err = errno;
  if (err != 0) {
    auto result = failed(fmt::format("Unable to write to temporary file: {}", write_error_text(err)));
    remove_temp_file(temp_path);
    ::close(fd);
    return result;
  }
  if (::close(fd) != 0 && errno != EINTR) {
    const int close_err = errno;
    auto result = failed(fmt::format("Unable to write to temporary file: {}", os_error(close_err)));
    remove_temp_file(temp_path);
    return result;
  }
  log::info(kTarget, "✅ ATOMIC_WRITE - Content written and synchronized successfully");

  // Step 3.
  log::debug(kTarget, "🔄 ATOMIC_WRITE - Step 3/3: Atomic rename");
  if (expected && !expected->empty()) {
    if (auto found = changed_underneath(file_path, *expected)) {
      remove_temp_file(temp_path);
      return refused_write(file_path, std::move(*found));
    }
  }
  // A rename would replace a read-only document as well: its folder, not the
  // document, decides. The document's own mode is kept.
  const int rename_err = read_only_document(file_path) ? EACCES
                         : ::rename(temp_path.c_str(), file_path.c_str()) != 0 ? errno
                                                                               : 0;
  if (rename_err != 0) {
    auto result =
        failed(fmt::format("Atomic rename failed from {} to {}: {}", temp_path, file_path, os_error(rename_err)));
    log::error(kTarget, "❌ ATOMIC_WRITE - Target file remained unchanged");
    remove_temp_file(temp_path);
    return result;
  }
  sync_folder(*parent);

  log::info(kTarget, "✅ ATOMIC_WRITE - Atomic rename successful");
  log::info(kTarget, "🎉 ATOMIC_WRITE - Atomic write completed successfully");
  log::debug(kTarget, "📊 ATOMIC_WRITE - Final statistics:");
  struct stat final_stat {};
  if (::stat(file_path.c_str(), &final_stat) != 0) {
    log::debug(kTarget, fmt::format("   ⚠️ Unable to read final file metadata: {}", os_error(errno)));
  } else {
    log::debug(kTarget, fmt::format("   📏 Final size: {} bytes", final_stat.st_size));
    if (static_cast<std::uint64_t>(final_stat.st_size) == size) {
      log::debug(kTarget, "   ✅ Integrity: Size matches written content");
    }
  }
  const std::int64_t mtime_ns = static_cast<std::int64_t>(written.st_mtim.tv_sec) * 1'000'000'000 +
                                static_cast<std::int64_t>(written.st_mtim.tv_nsec);
  return GuardedWrite{WriteOutcome::Written,
                      shell::file_version_token(static_cast<std::uint64_t>(written.st_dev),
                                                static_cast<std::uint64_t>(written.st_ino),
                                                static_cast<std::uint64_t>(written.st_size), mtime_ns)};
}

}  // namespace

Status atomic_write(const std::string& file_path, TextPieces content) {
  auto result = write_document(file_path, content, nullptr);
  if (!result.ok()) return fail(result.error());
  return success();
}

Status atomic_write(const std::string& file_path, std::string_view content) {
  return atomic_write(file_path, TextPieces(&content, 1));
}

Result<GuardedWrite> atomic_write_unchanged(const std::string& file_path, TextPieces content,
                                            const std::string& expected_version) {
  return write_document(file_path, content, &expected_version);
}

Result<GuardedWrite> atomic_write_unchanged(const std::string& file_path, std::string_view content,
                                            const std::string& expected_version) {
  return atomic_write_unchanged(file_path, TextPieces(&content, 1), expected_version);
}

ordered_json to_ordered_json(const GuardedWrite& write) {
  ordered_json out = ordered_json::object();
  switch (write.outcome) {
    case WriteOutcome::Written:
      out["written"] = true;
      break;
    case WriteOutcome::Changed:
      out["written"] = false;
      out["conflict"] = "changed";
      break;
    case WriteOutcome::Deleted:
      out["written"] = false;
      out["conflict"] = "deleted";
      break;
  }
  out["version"] = write.version ? ordered_json(*write.version) : ordered_json(nullptr);
  return out;
}

}  // namespace vellanes::commands::file_operations
