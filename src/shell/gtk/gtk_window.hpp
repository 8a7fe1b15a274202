/*
 * Adapts the shell's Window interface to a GtkWindow and the WebKitWebView it holds. Sizes and
 * positions are set as doubles with a `logical` flag but read back in physical types, so a caller
 * that feeds a getter's result to a setter passes false for the flag. GTK reports changes through
 * the static handlers, which reach the object by their last argument. The fields below the two
 * widget pointers keep state between such events and later calls.
 */
#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "config/context.hpp"
#include "shell/core/app.hpp"

namespace vellanes::shell::gtk {

// The window "main": a GtkWindow holding the web view.
class GtkAppWindow : public Window {
 public:
  GtkAppWindow(AppHandle app, const config::WindowSettings& settings, const config::WindowIcon& icon,
               WebKitWebView* view);
  ~GtkAppWindow() override;

  const std::string& label() const override { return label_; }
  Status show() override;
  Status hide() override;
  Status set_focus() override;
  double scale_factor() const override;
  PhysicalSize inner_size() const override;
  PhysicalSize outer_size() const override;
  PhysicalPosition inner_position() const override;
  PhysicalPosition outer_position() const override;
  std::optional<Monitor> current_monitor() const override;
  Status set_size(double width, double height, bool logical) override;
  Status set_position(double x, double y, bool logical) override;
  Status set_always_on_top(bool on) override;
  Status set_decorations(bool on) override;
  Status set_resizable(bool on) override;
  // Takes no coordinates, so it relies on a primary press kept beforehand in last_press_.
  Status start_dragging() override;
  Status maximize() override;
  Status unmaximize() override;
  bool is_visible() const override;
  bool is_focused() const override;
  bool is_maximized() const override;
  bool is_minimized() const override;
  bool is_fullscreen() const override;
  bool is_decorated() const override;
  bool is_resizable() const override;
  bool is_always_on_top() const override;
  std::string title() const override;
  Status set_closable(bool on) override;
  Status set_minimizable(bool on) override;
  Status set_maximizable(bool on) override;
  bool is_closable() const override;
  bool is_minimizable() const override;
  bool is_maximizable() const override;
  void deliver_event(const std::string& event, long long handler, const ordered_json& payload) override;

  // Both accessors lend the raw pointer without adding a GObject reference; a caller that keeps
  // one for longer must take its own.
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* view() const { return view_; }

 private:
  // GTK calls back through plain C function pointers, so the handlers are static and get the
  // object as `self`, which must still be alive whenever a signal arrives. A handler that returns
  // TRUE stops GTK from passing the event on.
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean on_view_press(GtkWidget*, GdkEventButton*, gpointer self);
  // Applies the minimise, maximise and close controls as window-manager functions (X11).
  void apply_functions();
  // Holds the window at this size (logical pixels) while it is not resizable.
  void hold_size(int width, int height);
  AppHandle app_;
  std::string label_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool always_on_top_ = false;
  unsigned state_ = 0;
  PhysicalPosition last_position_{-1, -1};
  bool resizable_ = true;
  bool minimizable_ = true;
  bool maximizable_ = true;
  // The last primary press on the web view, from which a window drag starts.
  struct Press {
    bool valid = false;
    // Root-window coordinates and the event's time are what gtk_window_begin_move_drag asks for.
    int root_x = 0;
    int root_y = 0;
    guint32 time = 0;
  } last_press_;
};

}  // namespace vellanes::shell::gtk
