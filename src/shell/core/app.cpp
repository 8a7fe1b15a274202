/*
 * Wires the running application together: a builder hands its parts to one shared core, and
 * copyable handles forward to that core from wherever they are held. Page calls enter through
 * route_call(), which passes them either to the invoke handler or, once the authority admits them,
 * to a service. Events travel the other way, queued on the main loop and then delivered to the
 * windows whose listeners match. At the end, tasks are drained first, then services are notified,
 * and windows are dropped last.
 */
#include "shell/core/app.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "config/permissions/authority.hpp"
#include "shell/core/logging.hpp"

namespace vellanes::shell {
namespace {

// An unset, empty or relative value yields the fallback: XDG_DATA_HOME=data is ignored, while
// /data is used.
std::filesystem::path env_dir(const char* name, const std::filesystem::path& fallback) {
  const char* value = std::getenv(name);
  if (value && *value && std::filesystem::path(value).is_absolute()) return value;
  return fallback;
}

}  // namespace

Paths paths_for(std::string_view identifier) {
  const char* home_env = std::getenv("HOME");
  const std::filesystem::path home = home_env && *home_env ? home_env : "/tmp";
  Paths p;
  p.app_data_dir = env_dir("XDG_DATA_HOME", home / ".local/share") / identifier;
  p.app_local_data_dir = p.app_data_dir;
  p.app_config_dir = env_dir("XDG_CONFIG_HOME", home / ".config") / identifier;
  p.log_dir = p.app_local_data_dir / "logs";
  // Unlike the other folders, this one does not get the identifier appended.
  p.runtime_dir = env_dir("XDG_RUNTIME_DIR", std::filesystem::path("/tmp") /
                                                 ("vellanes-" + std::to_string(getuid())));
  return p;
}

Status AppHandle::emit(std::string_view event, ordered_json payload) const {
  return core_->emit(event, std::move(payload));
}
std::shared_ptr<Window> AppHandle::window(std::string_view label) const {
  auto it = core_->windows.find(label);
  return it == core_->windows.end() ? nullptr : it->second;
}
void AppHandle::spawn(std::function<void()> task, Lane lane) const {
  (lane == Lane::Saves ? core_->saves : core_->workers).spawn(std::move(task));
}
bool AppHandle::stopping() const { return core_->stopping(); }
void AppHandle::post_main(std::function<void()> work) const { core_->loop->post(std::move(work)); }
const config::ApplicationContext& AppHandle::context() const { return core_->context; }
const Paths& AppHandle::paths() const { return core_->paths; }
// Without a hook installed, this does nothing.
void AppHandle::exit(int status) const {
  if (core_->exit_hook) core_->exit_hook(status);
}
void AppHandle::restart() const {
  if (core_->restart_hook) core_->restart_hook();
}

AppCore::AppCore(config::ApplicationContext ctx, Paths p, std::shared_ptr<MainLoop> l)
    : context(std::move(ctx)), paths(std::move(p)), loop(std::move(l)) {}

AppCore::~AppCore() = default;

// The stop flag goes up before any waiting, so that running tasks which poll stopping() can give
// up within the limit.
bool AppCore::finish_tasks(std::chrono::milliseconds limit) {
  stopping_.store(true);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Both pools share one deadline: with a limit of 5000 ms, if the saves take 3000, the workers
  // get the remaining 2000. An overrun is clamped to zero rather than going negative.
  const auto left = [&] {
    return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      deadline - std::chrono::steady_clock::now()));
  };
  // Saves drain first and so have the whole limit available. Both results are stored before being
  // combined, so the workers are shut down even when the saves did not finish.
  const bool saved = saves.shutdown(left());
  const bool done = workers.shutdown(left());
  return saved && done;
}

void AppCore::listen(Listener listener) {
  std::lock_guard lock(listeners_mutex_);
  listeners_.push_back(std::move(listener));
}

void AppCore::unlisten(std::string_view event, long long handler) {
  std::lock_guard lock(listeners_mutex_);
  std::erase_if(listeners_, [&](const Listener& l) { return l.handler == handler && l.event == event; });
}

// Success means the event was queued, not delivered. Listeners are looked up at delivery, so one
// added after this call but before the loop reaches the event still receives it.
Status AppCore::emit(std::string_view event, ordered_json payload) {
  std::string name(event);
  // Delivered on the main loop, in order, never from inside the caller.
  loop->post([this, name = std::move(name), payload = std::move(payload)] {
    // Matching listeners are copied under the lock and called after it is released; the mutex is
    // not recursive, so a delivery that led back to listen() or unlisten() would otherwise
    // deadlock.
    std::vector<Listener> targets;
    {
      std::lock_guard lock(listeners_mutex_);
      for (const auto& l : listeners_)
        if (l.event == name) targets.push_back(l);
    }
    for (const auto& l : targets) {
      auto it = windows.find(l.window_label);
      // A listener can outlast its window; its entry is then skipped.
      if (it != windows.end()) it->second->deliver_event(name, l.handler, payload);
    }
  });
  return success();
}

Service* AppCore::find_service(std::string_view name) const {
  // Nameless services never match, not even an empty lookup. If two share a name, the first
  // registered wins.
  for (auto& s : services)
    if (!s->name().empty() && s->name() == name) return s.get();
  return nullptr;
}

void route_call(AppHandle app, Invocation call, const config::Caller& caller) {
  AppCore& core = app.core();
  constexpr std::string_view kPrefix = "plugin:";
  if (!call.command.starts_with(kPrefix)) {
    if (!core.invoke_handler || !core.invoke_handler(app, call)) {
      call.responder->reject(fmt::format("Command {} not found", call.command));
    }
    return;
  }
  // With no authority configured, every plugin call is refused.
  if (!core.context.authority) {
    call.responder->reject(fmt::format("Command {} not allowed by ACL", call.command));
    return;
  }
  auto admission = core.context.authority->test(call.command, caller);
  if (!admission.ok()) {
    call.responder->reject(admission.error());
    return;
  }
  Service* service = core.find_service(admission.value().service);
  if (!service) {
    call.responder->reject(fmt::format("plugin {} not found", admission.value().service));
    return;
  }
  // The scopes must be on the call before handle() runs, since the service receives them only
  // through it.
  call.allowed_scopes = admission.value().allowed;
  call.denied_scopes = admission.value().denied;
  const std::string command = admission.value().command;
  // Keeps the responder reachable even if the service moves the call into a task.
  auto responder = call.responder;
  if (!service->handle(app, command, call)) {
    if (!responder->answered()) responder->reject(fmt::format("Command {} not found", command));
  }
}

Builder& Builder::plugin(std::unique_ptr<Service> service) {
  services_.push_back(std::move(service));
  return *this;
}
Builder& Builder::invoke_handler(InvokeHandler handler) {
  invoke_handler_ = std::move(handler);
  return *this;
}
Builder& Builder::setup(SetupHook hook) {
  setup_hook_ = std::move(hook);
  return *this;
}

// Moves the builder's contents out, so a builder is good for one assembly. Managed state is
// constructed here, in the order of the manage() calls, and therefore exists before
// setup_services() can run on this core.
std::shared_ptr<AppCore> Builder::assemble(config::ApplicationContext context, Paths paths,
                                           std::shared_ptr<MainLoop> loop) {
  auto core = std::make_shared<AppCore>(std::move(context), std::move(paths), std::move(loop));
  core->services = std::move(services_);
  core->invoke_handler = std::move(invoke_handler_);
  core->setup_hook = std::move(setup_hook_);
  for (auto& add : pending_state_) add(core->state);
  pending_state_.clear();
  return core;
}

bool wind_down(AppHandle app, std::chrono::milliseconds limit) {
  const bool settled = app.core().finish_tasks(limit);
  // Runs even when tasks overran the limit, so an on_exit() cannot assume that they have all
  // stopped.
  for (auto& service : app.core().services) service->on_exit(app);
  return settled;
}

int end_run(AppHandle app, int status, std::chrono::milliseconds limit) {
  if (!wind_down(app, limit)) {
    log::warn("vellane_lib::shell", "a task was still running when the application ended; it is abandoned");
    // _Exit runs no destructors or exit handlers and need not flush stdio, so buffered output is
    // written out first.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  app.core().windows.clear();
  return status;
}

Status setup_services(AppHandle app) {
  for (auto& service : app.core().services) {
    auto status = service->setup(app);
    if (!status.ok()) return status;
    // Checked after each service: if the second of three sets it, the third is never set up. The
    // result is still success, so the caller has to look at exit_before_window itself.
    if (app.core().exit_before_window) return success();
  }
  return success();
}

}  // namespace vellanes::shell
