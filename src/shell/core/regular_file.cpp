/*
 * Reads a regular file whole and pairs its bytes with a token for the state that was read.
 * read_regular_file checks the path, opens it, checks again on the descriptor, and from then on
 * takes bytes and token from that descriptor, so a path pointed elsewhere meanwhile cannot mix two
 * files. current_file_version builds its token from the path in the same form, so the two can be
 * compared as text.
 */
#include "shell/core/regular_file.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace vellanes::shell {
namespace {

std::string os_error(int err) {
  return fmt::format("{} (os error {})", std::system_category().message(err), err);
}

std::string version_of(const struct stat& st) {
  // Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005. The casts come first
  // so that the product is worked out in 64 bits.
  const std::int64_t mtime_ns =
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  return file_version_token(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                            static_cast<std::uint64_t>(st.st_size), mtime_ns);
}

// What a path that is not a regular file is, in words.
std::string not_regular(const struct stat& st) {
  return S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
}

std::string open_failure(const std::string& path, int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: {
      struct stat link {};
      // stat and open follow links, so a dangling link also reports ENOENT; lstat looks at the
      // link itself and tells the two apart.
      if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) return "it is a symbolic link to a missing file";
      return "it does not exist";
    }
    case ELOOP:
      return "its symbolic links form a loop";
    case EISDIR:
      return "it is a folder";
    default:
      return "it cannot be read: " + os_error(err);
  }
}

// Closes the descriptor on every way out of the reader. Copying is deleted because two owners
// would close the same number twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string resolved_path_of(int fd, const std::string& path) {
  char target[PATH_MAX];
  // This link names the file that was opened, even if `path` leads elsewhere by now; realpath,
  // which looks the path up afresh, is only the fallback.
  const std::string link = fmt::format("/proc/self/fd/{}", fd);
  // readlink writes no terminating NUL, so the string is built from the count.
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  if (n > 0 && target[0] == '/') return std::string(target, static_cast<std::size_t>(n));
  if (::realpath(path.c_str(), target) != nullptr) return target;
  return path;
}

}  // namespace

std::string file_version_token(std::uint64_t device, std::uint64_t inode, std::uint64_t size,
                               std::int64_t mtime_ns) {
  return fmt::format("{}:{}:{}:{}", device, inode, size, mtime_ns);
}

Result<RegularFile> read_regular_file(const std::string& path) {
  // Looked at before it is opened: a device is never opened at all.
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) return fail(open_failure(path, errno));
  if (!S_ISREG(before.st_mode)) return fail(not_regular(before));

  int raw;
  do {
    // O_NONBLOCK matters if the path became a FIFO after the stat: without it the open would wait
    // for a writer.
    raw = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) return fail(open_failure(path, errno));
  const Descriptor fd(raw);

  // What was opened is what counts: the path may have changed meanwhile.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail("it cannot be read: " + os_error(errno));
  if (!S_ISREG(st.st_mode)) return fail(not_regular(st));

  RegularFile file;
  file.version = version_of(st);
  file.resolved_path = resolved_path_of(fd.get(), path);
  file.bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  for (;;) {
    // A full buffer also needs room to see the end, since a read of size 0 returns 0 and would
    // pass for it. A 10-byte file fills 10, grows to 65546, reads 0 and is cut back to 10.
    if (done == file.bytes.size()) file.bytes.resize(done + 65536);  // the file grew while it was read
    const ssize_t n = ::read(fd.get(), file.bytes.data() + done, file.bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("it cannot be read: " + os_error(errno));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  file.bytes.resize(done);
  if (done != static_cast<std::size_t>(st.st_size)) {
    // Written by another program while it was read: the token of what was read.
    struct stat after {};
    if (::fstat(fd.get(), &after) == 0) file.version = version_of(after);
  }
  return file;
}

std::optional<std::string> current_file_version(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return version_of(st);
}

}  // namespace vellanes::shell
