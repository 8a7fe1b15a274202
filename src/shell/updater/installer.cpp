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

// Creates the folder when missing and makes sure it is ours, a real folder
// and private.
Status private_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail(fmt::format("cannot create {}: {}", dir.string(), ec.message()));
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return fail(fmt::format("cannot read {}: {}", dir.string(), errno_text(errno)));
  if (!S_ISDIR(st.st_mode)) return fail(fmt::format("{} is not a folder", dir.string()));
  if (st.st_uid != ::geteuid()) return fail(fmt::format("{} belongs to another user", dir.string()));
  if ((st.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0)
    return fail(fmt::format("cannot protect {}: {}", dir.string(), errno_text(errno)));
  return success();
}

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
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

Result<pid_t> spawn_detached(const LaunchRequest& request) {
  if (request.argv.empty() || request.program.empty() || request.program.front() != '/')
    return fail("the installer command is not an absolute program path");
  SpawnAttr attr;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr.attr, &none);
  posix_spawnattr_setsigdefault(&attr.attr, &all);
  posix_spawnattr_setflags(&attr.attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  SpawnActions actions;
  posix_spawn_file_actions_addopen(&actions.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions.actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions.actions, 1, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions.actions, 3);
  if (!request.working_directory.empty())
    posix_spawn_file_actions_addchdir_np(&actions.actions, request.working_directory.c_str());

  std::vector<char*> argv;
  for (const auto& a : request.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, request.program.c_str(), &actions.actions, &attr.attr, argv.data(), environ);
  if (rc != 0) return fail(fmt::format("the installer {} cannot be started: {}", request.program, errno_text(rc)));
  return pid;
}

std::filesystem::path default_updates_dir(std::string_view identifier) {
  std::filesystem::path cache;
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
    cache = xdg;
  } else {
    const char* home = std::getenv("HOME");
    cache = std::filesystem::path(home && *home ? home : "/tmp") / ".cache";
  }
  return cache / std::string(identifier) / "updates";
}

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
  if (name.size() > 128) name = name.substr(name.size() - 128);
  while (!name.empty() && name.front() == '.') name.erase(name.begin());
  return name.empty() ? "update-package" : name;
}

LaunchRequest installer_command(const std::filesystem::path& package) {
  LaunchRequest request;
  request.working_directory = package.parent_path();
  if (package.extension() == ".deb") {
    request.program = "/usr/bin/pkexec";
    request.argv = {"pkexec", "/usr/bin/apt-get", "install", "--yes", package.string()};
  } else {
    request.program = package.string();
    request.argv = {package.string()};
  }
  return request;
}

Result<StartedInstaller> install_package(std::span<const std::uint8_t> bytes, std::string_view url,
                                         const InstallOptions& options) {
  if (options.updates_dir.empty()) return fail("no folder for downloaded updates");
  if (auto ok = private_folder(options.updates_dir.parent_path()); !ok) return fail(ok.error());
  if (auto ok = private_folder(options.updates_dir); !ok) return fail(ok.error());

  std::string folder_template = (options.updates_dir / "update-XXXXXX").string();
  if (!::mkdtemp(folder_template.data()))
    return fail(fmt::format("cannot create a folder for the update: {}", errno_text(errno)));
  const std::filesystem::path folder(folder_template);
  const std::filesystem::path file = folder / package_file_name(url);
  auto discard = [&] {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  };

  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) {
    const int err = errno;
    discard();
    return fail(fmt::format("cannot write the update to {}: {}", file.string(), errno_text(err)));
  }
  Status written = write_all(fd, bytes);
  if (written && ::fchmod(fd, 0700) != 0) written = fail(errno_text(errno));
  if (written && ::fsync(fd) != 0) written = fail(errno_text(errno));
  if (::close(fd) != 0 && written) written = fail(errno_text(errno));
  if (!written) {
    discard();
    return fail(fmt::format("cannot write the update to {}: {}", file.string(), written.error()));
  }

  const Launcher& launch = options.launcher ? options.launcher : Launcher(spawn_detached);
  auto pid = launch(installer_command(file));
  if (!pid) {
    discard();
    return fail(pid.error());
  }
  return StartedInstaller{file, pid.value()};
}

}  // namespace vellanes::shell::updater
