#include "shell/services/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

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

// How long a start waits for the instance that holds the identity to take
// its hand-off (that instance is between taking its lock and listening).
constexpr auto kHandOffLimit = std::chrono::seconds(10);

// The runtime folder holds the identity's lock and socket: it is trusted only
// when it is a real folder (not a link), ours, and nobody else can write it.
// A missing one is made 0700.
Status trusted_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return fail(fmt::format("{} cannot be created: {}", dir.string(), std::strerror(errno)));
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return fail(fmt::format("{} cannot be read: {}", dir.string(), std::strerror(errno)));
  if (S_ISLNK(st.st_mode)) return fail(fmt::format("{} is a link", dir.string()));
  if (!S_ISDIR(st.st_mode)) return fail(fmt::format("{} is not a folder", dir.string()));
  if (st.st_uid != ::geteuid()) return fail(fmt::format("{} belongs to another user (uid {})", dir.string(), st.st_uid));
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return fail(fmt::format("{} can be written by other users (mode {:o})", dir.string(), st.st_mode & 07777));
  return success();
}

std::string current_directory() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

// Hands this start's working directory and arguments to the instance that
// listens at `addr`; true once it has taken them.
bool hand_off(const sockaddr_un& addr, const std::vector<std::string>& argv) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool handed = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string message = hand_off_line({argv, current_directory()}) + "\n";
    std::string reply;
    handed = write_all(fd, message) && read_line(fd, reply, 5000) && reply == "ok";
  }
  ::close(fd);
  return handed;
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
  // Logging starts after this service: what it has to say is written once
  // the loop runs.
  const auto note = [app](std::string line) {
    app.post_main([line = std::move(line)] { log::warn(kTarget, line); });
  };
  const auto& dir = app.paths().runtime_dir;
  if (auto trusted = trusted_folder(dir); !trusted) {
    note(fmt::format("⚠️ SINGLE_INSTANCE - {}: this instance runs on its own, without hand-offs", trusted.error()));
    return success();
  }
  const std::string id = app.context().config.identifier;
  socket_path_ = dir / (id + ".sock");
  lock_path_ = dir / (id + ".lock");
  if (argv_.empty()) argv_ = process_arguments();

  sockaddr_un addr{};
  if (!make_address(socket_path_, addr)) {
    note(fmt::format("⚠️ SINGLE_INSTANCE - {} is too long for a socket: this instance runs on its own",
                     socket_path_.string()));
    return success();
  }

  // The lock decides first: of two starts at the same moment exactly one
  // takes it; the other hands its arguments to it as soon as it listens.
  lock_fd_ = ::open(lock_path_.c_str(), O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd_ < 0) {
    note(fmt::format("⚠️ SINGLE_INSTANCE - {} cannot be opened ({}): this instance runs on its own",
                     lock_path_.string(), std::strerror(errno)));
    return success();
  }
  const auto deadline = std::chrono::steady_clock::now() + kHandOffLimit;
  while (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      note(fmt::format("⚠️ SINGLE_INSTANCE - {} cannot be locked ({}): this instance runs on its own",
                       lock_path_.string(), std::strerror(errno)));
      release();
      return success();
    }
    if (hand_off(addr, argv_)) {
      release();
      app.core().exit_before_window = 0;
      return success();
    }
    if (std::chrono::steady_clock::now() > deadline) {
      note("⚠️ SINGLE_INSTANCE - The running instance takes no hand-off: this instance runs on its own");
      release();
      return success();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  // The identity is ours: a socket left by an instance that ended goes.
  ::unlink(socket_path_.c_str());
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
  if (listen_fd_ < 0 || wake_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 8) != 0) {
    note(fmt::format("⚠️ SINGLE_INSTANCE - {} cannot listen ({}): this instance runs on its own",
                     socket_path_.string(), std::strerror(errno)));
    release();
    return success();
  }
  ::chmod(socket_path_.c_str(), 0600);
  stopping_.store(false);
  acceptor_ = std::thread([this, app] { accept_loop(app); });
  pthread_setname_np(acceptor_.native_handle(), "single-instance");
  return success();
}

void SingleInstanceService::accept_loop(AppHandle app) {
  for (;;) {
    // Asleep until a start connects or release() wakes it.
    pollfd p[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    const int ready = ::poll(p, 2, -1);
    if (stopping_.load() || (ready > 0 && (p[1].revents & POLLIN))) return;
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
  if (wake_fd_ >= 0) {
    const std::uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
  }
  if (acceptor_.joinable()) acceptor_.join();
  if (wake_fd_ >= 0) {
    ::close(wake_fd_);
    wake_fd_ = -1;
  }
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
