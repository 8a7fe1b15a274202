#pragma once
#include "shell/core/app.hpp"

namespace vellanes::shell::services {

// "plugin:window|...": operations on the calling window (or the window named
// by "label"). Sizes and positions are physical pixels unless the call says
// {"type": "Logical"}.
class WindowService : public Service {
 public:
  std::string_view name() const override { return "window"; }
  bool handle(AppHandle app, const std::string& command, Invocation& call) override;
};

}  // namespace vellanes::shell::services
