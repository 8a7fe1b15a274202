#pragma once
// The single-instance guard. The identity is a lock file named after the
// application identifier in the runtime folder (trusted only when it is a
// private folder of ours); the instance that holds the lock accepts
// hand-offs on a Unix socket beside it. A start that does not get the lock
// hands over its working directory and arguments and ends with status 0
// before any window.
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "shell/core/app.hpp"

namespace vellanes::shell::services {

using SecondInstanceCallback =
    std::function<void(AppHandle app, const std::vector<std::string>& args, const std::string& cwd)>;

class SingleInstanceService : public Service {
 public:
  explicit SingleInstanceService(SecondInstanceCallback callback, std::vector<std::string> argv = {});
  ~SingleInstanceService() override;

  std::string_view name() const override { return ""; }
  Status setup(AppHandle app) override;
  void on_exit(AppHandle app) override { release(); }

  // Gives the identity up (before a restart, so the new process is not refused).
  void release();

  // For tests: the argument list this process hands over when it is second.
  void set_arguments(std::vector<std::string> argv) { argv_ = std::move(argv); }

 private:
  void accept_loop(AppHandle app);

  SecondInstanceCallback callback_;
  std::vector<std::string> argv_;
  std::filesystem::path socket_path_;
  std::filesystem::path lock_path_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int wake_fd_ = -1;  // wakes the listener when the identity is given up
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
};

// The process's own argument list, the program path first, as texts.
std::vector<std::string> process_arguments();

}  // namespace vellanes::shell::services
