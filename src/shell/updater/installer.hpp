#pragma once
// Installing a verified package on Linux: the bytes go to a new private
// folder (0700) under the user's cache, the file is created exclusively and
// closed, then its installer starts without a shell, detached in a session of
// its own and with no descriptor of ours. A ".deb" is handed to
// `pkexec apt-get install`; any other package is an executable installer
// (such as an AppImage) and runs itself.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "types/result.hpp"

namespace vellanes::shell::updater {

struct LaunchRequest {
  std::string program;            // an absolute path, run as it is
  std::vector<std::string> argv;  // argv[0] included
  std::filesystem::path working_directory;
};

// Starts a program and returns its process id; fails when it cannot start.
using Launcher = std::function<Result<pid_t>(const LaunchRequest&)>;

// posix_spawn without a shell: a new session, default signal handling,
// /dev/null on the standard streams, every other descriptor closed.
Result<pid_t> spawn_detached(const LaunchRequest& request);

struct InstallOptions {
  std::filesystem::path updates_dir;  // private folder that receives one subfolder per install
  Launcher launcher;                  // spawn_detached when empty
};

// $XDG_CACHE_HOME (else ~/.cache) / <identifier> / "updates".
std::filesystem::path default_updates_dir(std::string_view identifier);

// The last segment of the address's path, reduced to [A-Za-z0-9._+-]
// without leading dots; "update-package" when nothing usable is left.
std::string package_file_name(std::string_view url);

LaunchRequest installer_command(const std::filesystem::path& package);

struct StartedInstaller {
  std::filesystem::path package;
  pid_t pid = 0;
};

Result<StartedInstaller> install_package(std::span<const std::uint8_t> bytes, std::string_view url,
                                         const InstallOptions& options);

}  // namespace vellanes::shell::updater
