#pragma once
// The platform-neutral core of our web-view shell: the builder, the running
// application's handle, services, shared state, events and the worker pool.
// The GTK room (shell/gtk) owns the event loop, the window and the web view.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/context.hpp"
#include "config/permissions/authority.hpp"
#include "shell/core/invocation.hpp"
#include "shell/core/main_loop.hpp"
#include "shell/core/state_registry.hpp"
#include "shell/core/window.hpp"
#include "shell/core/worker_pool.hpp"
#include "types/json.hpp"
#include "types/result.hpp"

namespace vellanes::shell {

// The folders named after the application's identifier.
struct Paths {
  std::filesystem::path app_data_dir;        // $XDG_DATA_HOME/<identifier>
  std::filesystem::path app_local_data_dir;  // the same folder on Linux
  std::filesystem::path app_config_dir;      // $XDG_CONFIG_HOME/<identifier>
  std::filesystem::path log_dir;             // <local data>/logs
  std::filesystem::path runtime_dir;         // $XDG_RUNTIME_DIR, or a private folder in /tmp
};
Paths paths_for(std::string_view identifier);

class AppCore;

// Where a task runs. Document writes have a lane of their own, so that a save
// never waits behind other work, however slow.
enum class Lane { General, Saves };

// A cheap, copyable handle to the running application.
class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  template <class T>
  T& state() const;
  template <class T>
  T* try_state() const;

  // Sends an event to every listener of the page; safe from any thread,
  // delivered on the main loop in the order emitted.
  Status emit(std::string_view event, ordered_json payload) const;
  std::shared_ptr<Window> window(std::string_view label) const;
  void spawn(std::function<void()> task, Lane lane = Lane::General) const;
  // True once the application ends: long operations give up.
  bool stopping() const;
  void post_main(std::function<void()> work) const;
  const config::ApplicationContext& context() const;
  const Paths& paths() const;
  template <class S>
  S* service() const;
  void exit(int status) const;
  void restart() const;

  AppCore& core() const { return *core_; }
  bool valid() const { return core_ != nullptr; }

 private:
  std::shared_ptr<AppCore> core_;
};

class Service {
 public:
  virtual ~Service() = default;
  // The key under which the service is registered and its commands are
  // called ("fs" for "plugin:fs|exists"); empty for services without commands.
  virtual std::string_view name() const = 0;
  // Runs while the application is built, in registration order.
  virtual Status setup(AppHandle) { return success(); }
  // Handles "plugin:<name>|<command>"; false when it has no such command.
  virtual bool handle(AppHandle, const std::string& command, Invocation&) { return false; }
  // Scripts the service adds to every page at document start.
  virtual std::vector<std::string> page_scripts(AppHandle) const { return {}; }
  // The application is about to end.
  virtual void on_exit(AppHandle) {}
};

using InvokeHandler = std::function<bool(AppHandle, Invocation&)>;
using SetupHook = std::function<Status(AppHandle)>;

struct Listener {
  std::string event;
  std::string window_label;
  long long handler = 0;
};

class AppCore : public std::enable_shared_from_this<AppCore> {
 public:
  AppCore(config::ApplicationContext context, Paths paths, std::shared_ptr<MainLoop> loop);
  ~AppCore();

  config::ApplicationContext context;
  Paths paths;
  std::shared_ptr<MainLoop> loop;
  StateRegistry state;
  WorkerPool workers{0, "worker"};
  WorkerPool saves{2, "saves"};
  std::vector<std::unique_ptr<Service>> services;
  InvokeHandler invoke_handler;
  SetupHook setup_hook;

  // Windows, by label. Touched on the main loop only.
  std::map<std::string, std::shared_ptr<Window>, std::less<>> windows;

  // Event listeners of the pages.
  void listen(Listener listener);
  void unlisten(std::string_view event, long long handler);
  Status emit(std::string_view event, ordered_json payload);

  Service* find_service(std::string_view name) const;

  // Set by the platform room: how to end the loop and how to restart.
  std::function<void(int)> exit_hook;
  std::function<void()> restart_hook;

  // Set during the build when this process must end without a window
  // (a second instance that handed its arguments over).
  std::optional<int> exit_before_window;

  // Before anything that tasks use is torn down: long operations are told to
  // give up, then every queued and running task finishes (document writes
  // included), within `limit` in all. False when a task still runs then;
  // the process must then end without tearing anything down.
  bool finish_tasks(std::chrono::milliseconds limit);
  bool stopping() const { return stopping_.load(); }

 private:
  std::mutex listeners_mutex_;
  std::vector<Listener> listeners_;
  std::atomic<bool> stopping_{false};
};

// Routes one call from the page: service calls through the permission
// authority to their service, every other name to the invoke handler.
// Always answers the call (now or later from a task).
void route_call(AppHandle app, Invocation call, const config::Caller& caller);

class Builder {
 public:
  Builder& plugin(std::unique_ptr<Service> service);
  // Registering a second object of a type aborts.
  template <class T, class... Args>
  Builder& manage(Args&&... args) {
    pending_state_.push_back([... a = std::forward<Args>(args)](StateRegistry& r) mutable {
      r.manage<T>(std::move(a)...);
    });
    return *this;
  }
  Builder& invoke_handler(InvokeHandler handler);
  Builder& setup(SetupHook hook);

  // Assembles the core; the platform room then runs it.
  std::shared_ptr<AppCore> assemble(config::ApplicationContext context, Paths paths,
                                    std::shared_ptr<MainLoop> loop);

 private:
  std::vector<std::unique_ptr<Service>> services_;
  std::vector<std::function<void(StateRegistry&)>> pending_state_;
  InvokeHandler invoke_handler_;
  SetupHook setup_hook_;
};

// Sets the services up in registration order. A failing service fails the build.
Status setup_services(AppHandle app);

// The end of the run, once the event loop has stopped: every task finishes
// (network operations give up at once, document writes are let to end)
// before the services get their exit event. False when a task still ran
// after `limit`: nothing it may use can be torn down then, and the caller
// ends the process at once.
bool wind_down(AppHandle app, std::chrono::milliseconds limit);
// The whole end of the run: wind_down(), then the windows go and `status` is
// the run's. When a task still runs at the limit the process ends here with
// `status`, tearing down nothing.
int end_run(AppHandle app, int status, std::chrono::milliseconds limit);

template <class T>
T& AppHandle::state() const {
  return core_->state.get<T>();
}
template <class T>
T* AppHandle::try_state() const {
  return core_->state.try_get<T>();
}
template <class S>
S* AppHandle::service() const {
  for (auto& s : core_->services)
    if (auto* typed = dynamic_cast<S*>(s.get())) return typed;
  return nullptr;
}

}  // namespace vellanes::shell
