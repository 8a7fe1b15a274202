#pragma once
// The shell's small general services: events, application facts, process
// control, operating-system facts and start at login.
#include <functional>
#include <string>
#include <vector>

#include "shell/core/app.hpp"

namespace vellanes::shell::services {

// "plugin:event|listen/unlisten/emit/emit_to".
class EventService : public Service {
 public:
  std::string_view name() const override { return "event"; }
  bool handle(AppHandle app, const std::string& command, Invocation& call) override;
};

// "plugin:app|name/version/identifier/...".
class AppInfoService : public Service {
 public:
  std::string_view name() const override { return "app"; }
  bool handle(AppHandle app, const std::string& command, Invocation& call) override;
};

// "plugin:process|exit/restart".
class ProcessService : public Service {
 public:
  std::string_view name() const override { return "process"; }
  bool handle(AppHandle app, const std::string& command, Invocation& call) override;
};

// Defines the read-only global with the operating system's facts; it has no
// commands the interface may call.
class OsService : public Service {
 public:
  std::string_view name() const override { return "os"; }
  std::vector<std::string> page_scripts(AppHandle app) const override;
  static json facts();
};

// Start at login: registered, never switched on by the interface.
class AutostartService : public Service {
 public:
  explicit AutostartService(std::vector<std::string> extra_args = {}) : extra_args_(std::move(extra_args)) {}
  std::string_view name() const override { return "autostart"; }
  bool handle(AppHandle app, const std::string& command, Invocation& call) override;

 private:
  std::vector<std::string> extra_args_;
};

}  // namespace vellanes::shell::services
