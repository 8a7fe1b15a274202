#pragma once
// Small helpers for tests that start real peers (cupsd, mosquitto, a D-Bus
// session with a Secret Service) as child processes on loopback.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vellanes::test_peers {

// A private folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "vellanes-peer");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct SpawnOptions {
  std::map<std::string, std::string> env;          // added to (or replacing in) this process's environment
  std::optional<std::string> stdin_text;           // written to the child's input, which is then closed
  std::optional<std::filesystem::path> output;     // stdout and stderr go here (else /dev/null)
  bool capture_stdout = false;                     // stdout to a pipe readable with read_line()
};

// A child process, stopped (SIGTERM, then SIGKILL) when the object goes.
class Child {
 public:
  Child() = default;
  Child(std::vector<std::string> argv, SpawnOptions options);
  ~Child();
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;

  pid_t pid() const { return pid_; }
  bool running();
  // One line of the captured stdout, without its end; none at end of input
  // or after the time-out.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);
  void stop();

 private:
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  std::string pending_;
};

// Runs a program to its end; its exit status (or -1). Output goes to `log`.
int run(const std::vector<std::string>& argv, const std::filesystem::path& log,
        const std::map<std::string, std::string>& env = {});

// A TCP port on 127.0.0.1 that nothing listens on at the moment of the call.
std::uint16_t free_port();
// True once something accepts connections on 127.0.0.1:port.
bool wait_for_port(std::uint16_t port, std::chrono::milliseconds timeout);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content, unsigned mode = 0644);

}  // namespace vellanes::test_peers
