/*
 * Starts, watches and ends child processes, and supplies the folders, ports and files they need.
 * Child and run() both go through spawn_process(), which wires up the descriptors and the
 * environment; run() then waits for the exit, while Child keeps the pid until the process is
 * reaped. In a Child, a pid of -1 means there is nothing left to signal, which keeps a pid the
 * system has since reused from being killed. free_port() and wait_for_port() frame a server's
 * start: one gives the number for its configuration, the other blocks until it accepts.
 */
#include "tests/peers/process.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace vellanes::test_peers {
namespace fs = std::filesystem;

TempDir::TempDir(const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + ".XXXXXX")).string();
  // mkdtemp replaces the X's in `pattern` itself and creates the folder with mode 0700.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all() reports trouble instead of throwing, which would end the
  // program in a destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

namespace {

// An overridden name is dropped from the inherited list before its new value is added. With two
// entries for one name, a lookup could find the old one.
std::vector<std::string> merged_environment(const std::map<std::string, std::string>& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    auto name = entry.substr(0, entry.find('='));
    if (overrides.count(name) == 0) env.push_back(std::move(entry));
  }
  for (const auto& [name, value] : overrides) env.push_back(name + "=" + value);
  return env;
}

// The pointers refer into `texts`, which must stay alive and unchanged until the spawn. The
// closing null marks the end of the list, as exec requires.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// Sets the two results to the parent's pipe ends, which the caller must close, or to -1 where no
// pipe was asked for.
pid_t spawn_process(std::vector<std::string> argv, const SpawnOptions& options, int* stdin_write, int* stdout_read) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  if (options.stdin_text) {
    // O_CLOEXEC keeps the original pipe ends out of the child, while the dup2 copy on descriptor 0
    // survives. A child that inherited the write end would never see its own input end.
    if (pipe2(in_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  std::string output = options.output ? options.output->string() : "/dev/null";
  // Descriptor 2 is opened first because 1 may be copied from it below. Appending lets several
  // runs share one log. With capture_stdout, only stderr goes here.
  posix_spawn_file_actions_addopen(&actions, 2, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (options.capture_stdout) {
    if (pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  } else {
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
  }
  auto env = merged_environment(options.env);
  auto argv_p = pointers(argv);
  auto env_p = pointers(env);
  pid_t pid = -1;
  // Looks the program up in PATH and returns the error number rather than setting errno.
  int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, argv_p.data(), env_p.data());
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends are closed here; while the parent held a write end, reading the child's
  // stdout would never reach its end.
  if (in_pipe[0] >= 0) close(in_pipe[0]);
  if (out_pipe[1] >= 0) close(out_pipe[1]);
  if (rc != 0) {
    if (in_pipe[1] >= 0) close(in_pipe[1]);
    if (out_pipe[0] >= 0) close(out_pipe[0]);
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  }
  *stdin_write = in_pipe[1];
  *stdout_read = out_pipe[0];
  return pid;
}

}  // namespace

Child::Child(std::vector<std::string> argv, SpawnOptions options) {
  int in_fd = -1;
  pid_ = spawn_process(std::move(argv), options, &in_fd, &stdout_fd_);
  if (in_fd >= 0) {
    // A child that exits without reading its input would otherwise kill this process on the write.
    // The setting applies to the whole process.
    signal(SIGPIPE, SIG_IGN);
    const std::string& text = *options.stdin_text;
    ssize_t ignored = write(in_fd, text.data(), text.size());
    (void)ignored;
    close(in_fd);
  }
}

Child::~Child() { stop(); }

Child::Child(Child&& other) noexcept { *this = std::move(other); }

// The child held so far is stopped first. Clearing the source's pid and descriptor keeps its
// destructor from ending the process that has just moved.
Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    stop();
    pid_ = other.pid_;
    stdout_fd_ = other.stdout_fd_;
    pending_ = std::move(other.pending_);
    other.pid_ = -1;
    other.stdout_fd_ = -1;
  }
  return *this;
}

// Also reaps a child that has exited, so a later stop() sends no signal. Its captured output can
// still be read.
bool Child::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    pid_ = -1;
    return false;
  }
  return r == 0;
}

// Bytes past the line stay in pending_ for the next call: "ab\ncd" returns "ab" and keeps "cd".
// Lines already buffered are returned whatever the time-out, but an unfinished last line is not.
std::optional<std::string> Child::read_line(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    auto nl = pending_.find('\n');
    if (nl != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return line;
    }
    if (stdout_fd_ < 0) return std::nullopt;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{stdout_fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[512];
    ssize_t n = ::read(stdout_fd_, buffer, sizeof buffer);
    if (n <= 0) {
      close(stdout_fd_);
      stdout_fd_ = -1;
      continue;
    }
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

// Allows 100 rounds of 50 ms, about 5 seconds, after SIGTERM before SIGKILL. Calling it again does
// nothing.
void Child::stop() {
  if (stdout_fd_ >= 0) {
    close(stdout_fd_);
    stdout_fd_ = -1;
  }
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

// Waits without a time limit. A program ended by a signal gives -1, while one that cannot be
// started throws.
int run(const std::vector<std::string>& argv, const fs::path& log, const std::map<std::string, std::string>& env) {
  SpawnOptions options;
  options.output = log;
  options.env = env;
  int in_fd = -1, out_fd = -1;
  pid_t pid = spawn_process(argv, options, &in_fd, &out_fd);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::uint16_t free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    throw std::runtime_error("bind failed");
  }
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

bool wait_for_port(std::uint16_t port, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // Each try takes a new socket, since one whose connect() failed cannot be relied on for
    // another.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// A file that cannot be opened gives an empty string, so error messages can include logs that may
// not exist yet.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& path, const std::string& content, unsigned mode) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
  }
  chmod(path.c_str(), mode);
}

}  // namespace vellanes::test_peers
