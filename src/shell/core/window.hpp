#pragma once
// A window of the application as the services and commands see it. The GTK
// room implements it; tests use a fake. Every operation runs on the window
// thread. An operation the platform cannot carry out succeeds as a no-op and
// logs why.
#include <optional>
#include <string>

#include "types/json.hpp"
#include "types/result.hpp"

namespace vellanes::shell {

struct PhysicalSize {
  int width = 0;
  int height = 0;
};
struct PhysicalPosition {
  int x = 0;
  int y = 0;
};
struct Monitor {
  std::string name;
  PhysicalSize size;
  PhysicalPosition position;
  double scale_factor = 1.0;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;

  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status set_focus() = 0;

  virtual double scale_factor() const = 0;
  virtual PhysicalSize inner_size() const = 0;
  virtual PhysicalSize outer_size() const = 0;
  virtual PhysicalPosition inner_position() const = 0;
  virtual PhysicalPosition outer_position() const = 0;
  virtual std::optional<Monitor> current_monitor() const = 0;

  // Sizes and positions in logical pixels when `logical`, else physical.
  virtual Status set_size(double width, double height, bool logical) = 0;
  virtual Status set_position(double x, double y, bool logical) = 0;
  virtual Status set_always_on_top(bool on) = 0;
  virtual Status set_decorations(bool on) = 0;
  virtual Status set_resizable(bool on) = 0;
  virtual Status start_dragging() = 0;
  virtual Status maximize() = 0;
  virtual Status unmaximize() = 0;

  virtual bool is_visible() const = 0;
  virtual bool is_focused() const = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_fullscreen() const = 0;
  virtual bool is_decorated() const = 0;
  virtual bool is_resizable() const = 0;
  virtual bool is_always_on_top() const = 0;
  virtual std::string title() const = 0;

  // The close, minimise and maximise controls. A window that cannot change
  // them keeps all three and reports them on.
  virtual Status set_closable(bool) { return success(); }
  virtual Status set_minimizable(bool) { return success(); }
  virtual Status set_maximizable(bool) { return success(); }
  virtual bool is_closable() const { return true; }
  virtual bool is_minimizable() const { return true; }
  virtual bool is_maximizable() const { return true; }

  // Hands one event to a listener of the page in this window.
  virtual void deliver_event(const std::string& event, long long handler, const ordered_json& payload) = 0;
};

}  // namespace vellanes::shell
