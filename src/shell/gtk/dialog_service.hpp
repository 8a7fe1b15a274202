#pragma once
#include "shell/core/app.hpp"

namespace vellanes::shell::gtk {

// "plugin:dialog|open/save/message/ask/confirm" with GTK's dialogs. Each
// dialog runs in the main loop without blocking it; the call is answered
// when the user closes it.
class DialogService : public Service {
 public:
  std::string_view name() const override { return "dialog"; }
  bool handle(AppHandle app, const std::string& command, Invocation& call) override;
};

// "plugin:clipboard-manager|read_text/write_text".
class ClipboardService : public Service {
 public:
  std::string_view name() const override { return "clipboard-manager"; }
  bool handle(AppHandle app, const std::string& command, Invocation& call) override;
};

}  // namespace vellanes::shell::gtk
