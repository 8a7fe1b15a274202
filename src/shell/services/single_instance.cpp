#include "shell/services/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "shell/core/logging.hpp"
#include "shell/services/hand_off.hpp"
#include "types/utf8.hpp"

namespace vellanes::shell::services {
namespace {

constexpr std::string_view kTarget = "vellane_lib::shell::single_instance";

bool make_address(const std::filesystem::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string s = path.string();
  if (s.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, s.c_str(), s.size());
  return true;
}

bool write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads up to a newline, with a time bound; hand-offs are small.
bool read_line(int fd, std::string& out, int timeout_ms, std::size_t limit = 1 << 20) {
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out.append(buffer, static_cast<std::size_t>(n));
    if (auto pos = out.find('\n'); pos != std::string::npos) {
      out.resize(pos);
      return true;
    }
    if (out.size() > limit) return false;
  }
}

std::string current_directory() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

}  // namespace

std::vector<std::string> process_arguments() {
  std::vector<std::string> args;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  return args;
}

SingleInstanceService::SingleInstanceService(SecondInstanceCallback callback, std::vector<std::string> argv)
    : callback_(std::move(callback)), argv_(std::move(argv)) {}

SingleInstanceService::~SingleInstanceService() { release(); }

Status SingleInstanceService::setup(AppHandle app) {
  const auto& dir = app.paths().runtime_dir;
  std::error_code ec;
  if (!std::filesystem::exists(dir, ec)) {
    std::filesystem::create_directories(dir, ec);
    ::chmod(dir.c_str(), 0700);
  }
  const std::string id = app.context().config.identifier;
  socket_path_ = dir / (id + ".sock");
  lock_path_ = dir / (id + ".lock");
  if (argv_.empty()) argv_ = process_arguments();

  sockaddr_un addr{};
  if (!make_address(socket_path_, addr)) return success();  // no hand-off possible; run on our own

  // A running instance that answers takes our arguments.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string message = hand_off_line({argv_, current_directory()}) + "\n";
    std::string reply;
    const bool handed = write_all(fd, message) && read_line(fd, reply, 5000) && reply == "ok";
    ::close(fd);
    if (handed) {
      app.core().exit_before_window = 0;
      return success();
    }
  } else if (fd >= 0) {
    ::close(fd);
  }

  // Take the identity, unless another process holds it without answering yet
  // (it is still starting): then this process goes on as an instance of its own.
  lock_fd_ = ::open(lock_path_.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (lock_fd_ < 0 || ::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
    return success();
  }
  ::unlink(socket_path_.c_str());
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 8) != 0) {
    if (listen_fd_ >= 0) ::close(listen_fd_);
    listen_fd_ = -1;
    return success();
  }
  ::chmod(socket_path_.c_str(), 0600);
  acceptor_ = std::thread([this, app] { accept_loop(app); });
  return success();
}

void SingleInstanceService::accept_loop(AppHandle app) {
  while (!stopping_.load()) {
    pollfd p{listen_fd_, POLLIN, 0};
    int ready = ::poll(&p, 1, 200);
    if (ready <= 0) continue;
    int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Only our own user may hand arguments over.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
      ::close(client);
      continue;
    }
    std::string line;
    if (read_line(client, line, 5000)) {
      if (auto hand_off = read_hand_off(line)) {
        write_all(client, "ok\n");
        app.post_main([this, app, hand_off = std::move(hand_off).value()] {
          if (callback_) callback_(app, hand_off.args, hand_off.cwd);
        });
      } else {
        log::warn(kTarget, fmt::format("a hand-off was refused: {}", hand_off.error()));
      }
    }
    ::close(client);
  }
}

void SingleInstanceService::release() {
  stopping_.store(true);
  if (acceptor_.joinable()) acceptor_.join();
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
    ::unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) {
    ::flock(lock_fd_, LOCK_UN);
    ::close(lock_fd_);
    lock_fd_ = -1;
  }
}

}  // namespace vellanes::shell::services
