#pragma once
// Installing a verified package on Linux: the bytes go, as they arrive, to a
// file created exclusively in a new private folder (0700) under the user's
// cache; once the package checks out its installer starts without a shell,
// detached in a session of its own and with no descriptor of ours. A ".deb"
// is handed to `pkexec apt-get install`; any other package is an executable
// installer (such as an AppImage) and runs itself.
#include <sys/types.h>

#include <cstdint>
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
  // What installs a ".deb" with administrator rights.
  std::filesystem::path pkexec = "/usr/bin/pkexec";
};

// $XDG_CACHE_HOME (else ~/.cache) / <identifier> / "updates".
std::filesystem::path default_updates_dir(std::string_view identifier);

// The last segment of the address's path, reduced to [A-Za-z0-9._+-]
// without leading dots; "update-package" when nothing usable is left.
std::string package_file_name(std::string_view url);

LaunchRequest installer_command(const std::filesystem::path& package,
                                const std::filesystem::path& pkexec = "/usr/bin/pkexec");

// A package being received: a file of its own in a new private folder under
// the updates folder. Folder and file are removed with the object unless it
// was kept (a started installer, or a package left for the user to install).
class PackageFile {
 public:
  static Result<PackageFile> create(const std::filesystem::path& updates_dir, std::string_view url);
  PackageFile(PackageFile&& other) noexcept;
  PackageFile& operator=(PackageFile&& other) noexcept;
  PackageFile(const PackageFile&) = delete;
  PackageFile& operator=(const PackageFile&) = delete;
  ~PackageFile();

  // Appends in large writes: the bytes reach the file when the buffer is
  // full, at `flush` and at `close`.
  Status append(std::span<const std::uint8_t> bytes);
  Status flush();
  // The descriptor the file is written through, also open for reading: a
  // reader may follow the writer with pread up to `written()`.
  int descriptor() const { return fd_; }
  std::uint64_t size() const { return written_ + buffer_.size(); }
  std::uint64_t written() const { return written_; }
  const std::filesystem::path& path() const { return file_; }
  // Closes the file; nothing can be appended afterwards.
  Status close();
  void keep() { kept_ = true; }

 private:
  PackageFile(std::filesystem::path folder, std::filesystem::path file, int fd);
  void discard();
  std::filesystem::path folder_;
  std::filesystem::path file_;
  int fd_ = -1;
  std::uint64_t written_ = 0;
  std::vector<std::uint8_t> buffer_;
  bool kept_ = false;
};

struct StartedInstaller {
  std::filesystem::path package;
  pid_t pid = 0;
};

// Starts the installer of a complete, verified package and keeps it.
Result<StartedInstaller> start_installer(PackageFile& package, const InstallOptions& options);

// The whole path for a package already in memory: written out, then started.
Result<StartedInstaller> install_package(std::span<const std::uint8_t> bytes, std::string_view url,
                                         const InstallOptions& options);

}  // namespace vellanes::shell::updater
