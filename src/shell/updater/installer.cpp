/*
 * Writes a received package into a private folder and starts its installer as a separate process.
 * PackageFile::create makes the folder and opens the file, append collects pieces in memory and
 * passes them on in large writes, and close empties the buffer before giving up the descriptor.
 * start_installer closes the file, picks the command by the file extension and launches it. The
 * PackageFile owns folder and file throughout: unless keep was called, its destructor deletes
 * both, so an install that fails on the way takes its package with it.
 */
#include "shell/updater/installer.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>


extern char** environ;

namespace vellanes::shell::updater {
namespace {

std::string errno_text(int err) { return std::strerror(err); }

// Packages arrive in pieces of a few KiB; the file takes them in larger writes.
constexpr std::size_t kWriteSize = 1 << 20;

// Creates the folder when missing and makes sure it is ours, a real folder
// and private.
Status private_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail(fmt::format("cannot create {}: {}", dir.string(), ec.message()));
  struct stat st {};
  // lstat looks at the path itself, so a symbolic link to a folder fails the S_ISDIR test below,
  // although create_directories accepts it.
  if (::lstat(dir.c_str(), &st) != 0) return fail(fmt::format("cannot read {}: {}", dir.string(), errno_text(errno)));
  if (!S_ISDIR(st.st_mode)) return fail(fmt::format("{} is not a folder", dir.string()));
  if (st.st_uid != ::geteuid()) return fail(fmt::format("{} belongs to another user", dir.string()));
  if ((st.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0)
    return fail(fmt::format("cannot protect {}: {}", dir.string(), errno_text(errno)));
  return success();
}

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  // write may take only part of the bytes, so the loop carries on from done. A result of 0 counts
  // as a failure, since retrying it could loop for ever.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(errno_text(errno));
    done += static_cast<std::size_t>(n);
  }
  return success();
}

struct SpawnAttr {
  posix_spawnattr_t attr;
  SpawnAttr() { posix_spawnattr_init(&attr); }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
};
struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

}  // namespace

// The program gets its own session but remains a child of this process, so the returned id can be
// waited on.
Result<pid_t> spawn_detached(const LaunchRequest& request) {
  if (request.argv.empty() || request.program.empty() || request.program.front() != '/')
    return fail("the installer command is not an absolute program path");
  SpawnAttr attr;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // Blocked and ignored signals survive exec, so both are reset for the installer. These values
  // take effect only through the flags set below.
  posix_spawnattr_setsigmask(&attr.attr, &none);
  posix_spawnattr_setsigdefault(&attr.attr, &all);
  posix_spawnattr_setflags(&attr.attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  SpawnActions actions;
  posix_spawn_file_actions_addopen(&actions.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions.actions, 1, "/dev/null", O_WRONLY, 0);
  // The actions run in the order added: descriptor 1 must already be /dev/null when it is copied
  // to 2, and closing from 3 upwards spares these three.
  posix_spawn_file_actions_adddup2(&actions.actions, 1, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions.actions, 3);
  if (!request.working_directory.empty())
    posix_spawn_file_actions_addchdir_np(&actions.actions, request.working_directory.c_str());

  std::vector<char*> argv;
  for (const auto& a : request.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns the error number instead of setting errno, so rc goes into the message.
  // The argv pointers borrow from request, which outlives the call.
  const int rc = posix_spawn(&pid, request.program.c_str(), &actions.actions, &attr.attr, argv.data(), environ);
  if (rc != 0) return fail(fmt::format("the installer {} cannot be started: {}", request.program, errno_text(rc)));
  return pid;
}

std::filesystem::path default_updates_dir(std::string_view identifier) {
  std::filesystem::path cache;
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  // A relative XDG_CACHE_HOME is ignored like an unset one. With HOME=/home/u and the identifier
  // "app" the result is then /home/u/.cache/app/updates.
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
    cache = xdg;
  } else {
    const char* home = std::getenv("HOME");
    cache = std::filesystem::path(home && *home ? home : "/tmp") / ".cache";
  }
  return cache / std::string(identifier) / "updates";
}

// For an address with host h followed by "/r/App%201.deb?x=1", the query goes first, then scheme
// and host, leaving "/r/App%201.deb"; the last segment with its % replaced gives "App_201.deb". An
// address without a path is emptied so that its host does not become the file name.
std::string package_file_name(std::string_view url) {
  std::string path(url);
  if (auto cut = path.find_first_of("?#"); cut != std::string::npos) path.resize(cut);
  if (auto scheme = path.find("://"); scheme != std::string::npos) {
    auto slash = path.find('/', scheme + 3);
    path = slash == std::string::npos ? std::string() : path.substr(slash);
  }
  std::string last = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  std::string name;
  for (char c : last) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-' || c == '+';
    name += ok ? c : '_';
  }
  while (!name.empty() && name.front() == '.') name.erase(name.begin());
  // Keeps the end of a long name, because installer_command decides by the extension. The cut can
  // expose a new leading dot, so dots are stripped once more.
  if (name.size() > 128) name = name.substr(name.size() - 128);
  while (!name.empty() && name.front() == '.') name.erase(name.begin());
  return name.empty() ? "update-package" : name;
}

LaunchRequest installer_command(const std::filesystem::path& package, const std::filesystem::path& pkexec) {
  LaunchRequest request;
  request.working_directory = package.parent_path();
  if (package.extension() == ".deb") {
    request.program = pkexec.string();
    // The installer reads from /dev/null and could not be given an answer, hence --yes.
    request.argv = {"pkexec", "/usr/bin/apt-get", "install", "--yes", package.string()};
  } else {
    request.program = package.string();
    request.argv = {package.string()};
  }
  return request;
}

PackageFile::PackageFile(std::filesystem::path folder, std::filesystem::path file, int fd)
    : folder_(std::move(folder)), file_(std::move(file)), fd_(fd) {}

PackageFile::PackageFile(PackageFile&& o) noexcept
    : folder_(std::move(o.folder_)),
      file_(std::move(o.file_)),
      fd_(o.fd_),
      written_(o.written_),
      buffer_(std::move(o.buffer_)),
      kept_(o.kept_) {
  // The emptied source has neither descriptor nor folder, so its destructor leaves alone what now
  // belongs to this object.
  o.fd_ = -1;
  o.folder_.clear();
  o.kept_ = true;
}

PackageFile& PackageFile::operator=(PackageFile&& o) noexcept {
  // Without this test a self-assignment would delete its own folder in discard. For any other
  // source, discard gives up the package held so far.
  if (this != &o) {
    discard();
    folder_ = std::move(o.folder_);
    file_ = std::move(o.file_);
    fd_ = o.fd_;
    written_ = o.written_;
    buffer_ = std::move(o.buffer_);
    kept_ = o.kept_;
    o.fd_ = -1;
    o.folder_.clear();
    o.kept_ = true;
  }
  return *this;
}

PackageFile::~PackageFile() { discard(); }

// Bytes still in the buffer are dropped unwritten, so a package that is to be kept must be closed
// first. A second call finds fd_ and folder_ cleared and does nothing.
void PackageFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!kept_ && !folder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  folder_.clear();
}

Result<PackageFile> PackageFile::create(const std::filesystem::path& updates_dir, std::string_view url) {
  if (updates_dir.empty()) return fail("no folder for downloaded updates");
  if (auto ok = private_folder(updates_dir.parent_path()); !ok) return fail(ok.error());
  if (auto ok = private_folder(updates_dir); !ok) return fail(ok.error());

  std::string folder_template = (updates_dir / "update-XXXXXX").string();
  if (!::mkdtemp(folder_template.data()))
    return fail(fmt::format("cannot create a folder for the update: {}", errno_text(errno)));
  const std::filesystem::path folder(folder_template);
  const std::filesystem::path file = folder / package_file_name(url);
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) {
    // errno is saved because the clean-up may change it. The folder is removed by hand, as no
    // PackageFile owns it yet.
    const int err = errno;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return fail(fmt::format("cannot write the update to {}: {}", file.string(), errno_text(err)));
  }
  return PackageFile(folder, file, fd);
}

Status PackageFile::append(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return fail(fmt::format("cannot write the update to {}: it is closed", file_.string()));
  if (buffer_.capacity() == 0) buffer_.reserve(kWriteSize);
  // With 1,048,000 bytes buffered, a piece of 1,000 would pass the limit of 1,048,576, so the
  // buffer is flushed and then holds just the 1,000. A piece as large as the limit finds the
  // buffer empty after this step, so writing it directly below keeps the bytes in order.
  if (buffer_.size() + bytes.size() > kWriteSize) {
    if (auto flushed = flush(); !flushed) return flushed;
  }
  if (bytes.size() >= kWriteSize) {
    if (auto written = write_all(fd_, bytes); !written)
      return fail(fmt::format("cannot write the update to {}: {}", file_.string(), written.error()));
    written_ += bytes.size();
    return success();
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return success();
}

Status PackageFile::flush() {
  if (buffer_.empty()) return success();
  if (fd_ < 0) return fail(fmt::format("cannot write the update to {}: it is closed", file_.string()));
  if (auto written = write_all(fd_, buffer_); !written)
    return fail(fmt::format("cannot write the update to {}: {}", file_.string(), written.error()));
  // Advanced only after the write succeeded, so a reader that stops at written() stays within
  // bytes already in the file.
  written_ += buffer_.size();
  buffer_.clear();
  return success();
}

Status PackageFile::close() {
  if (fd_ < 0) return success();
  if (auto flushed = flush(); !flushed) return flushed;
  Status done = success();
  // Created 0700 already; a umask may have taken bits away.
  if (::fchmod(fd_, 0700) != 0) done = fail(errno_text(errno));
  // Runs even if fchmod failed, and done keeps the first error. The descriptor counts as gone
  // either way, so it is not closed twice.
  if (::close(fd_) != 0 && done) done = fail(errno_text(errno));
  fd_ = -1;
  if (!done) return fail(fmt::format("cannot write the update to {}: {}", file_.string(), done.error()));
  return success();
}

Result<StartedInstaller> start_installer(PackageFile& package, const InstallOptions& options) {
  // Closing must come before launching: the buffer may still hold the last bytes, and Linux
  // refuses to execute a file that is open for writing.
  if (auto closed = package.close(); !closed) return fail(closed.error());
  const LaunchRequest command = installer_command(package.path(), options.pkexec);
  if (package.path().extension() == ".deb" && ::access(options.pkexec.c_str(), X_OK) != 0) {
    // Without pkexec nothing here can install a .deb; the user can, with the
    // package that is already downloaded and verified.
    package.keep();
    return fail(fmt::format(
        "{} is not available to install a .deb package with administrator rights. The update was downloaded and "
        "its signature checks out; it is kept at {}. To install it, run in a terminal: sudo apt-get install {}",
        options.pkexec.string(), package.path().string(), package.path().string()));
  }
  const Launcher& launch = options.launcher ? options.launcher : Launcher(spawn_detached);
  auto pid = launch(command);
  if (!pid) return fail(pid.error());
  package.keep();
  return StartedInstaller{package.path(), pid.value()};
}

Result<StartedInstaller> install_package(std::span<const std::uint8_t> bytes, std::string_view url,
                                         const InstallOptions& options) {
  auto package = PackageFile::create(options.updates_dir, url);
  if (!package) return fail(package.error());
  if (auto written = package.value().append(bytes); !written) return fail(written.error());
  return start_installer(package.value(), options);
}

}  // namespace vellanes::shell::updater
