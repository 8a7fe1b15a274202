/*
 * Drives one GTK top-level window that holds a web view, and answers queries about its size, place
 * and state. The constructor applies the settings, connects the signals and realizes the window,
 * which stays hidden until show. The signal handlers cache what later calls need: the last
 * position, the window state and the last button press. GTK works in logical pixels, so sizes and
 * positions are multiplied by the scale factor on the way out, and physical input is divided by
 * it.
 */
#include "shell/gtk/gtk_window.hpp"

#include "shell/core/logging.hpp"
#include "shell/gtk/x11_visual.hpp"

namespace vellanes::shell::gtk {
namespace {

constexpr std::string_view kTarget = "vellane_lib::shell::window";

// Window coordinates and sizes as GTK takes them; X11 holds them in 16 bits.
// A value the page sends outside that range is refused, never converted.
Result<int> to_window_pixels(double value, double scale, const char* what) {
  const double pixels = value / scale;
  // The test is negated so that NaN, which fails both comparisons, is refused too. It comes after
  // the division: 65534 at scale 2 gives 32767 and passes, while 65536 gives 32768 and fails.
  if (!(pixels >= -32768.0 && pixels <= 32767.0))
    return fail(fmt::format("invalid {}: {} is outside the range a window can take", what, value));
  // Truncates towards zero, so 801 physical pixels at scale 2 become 400. The range check must
  // come first, because converting a double that does not fit an int is undefined.
  return static_cast<int>(pixels);
}

}  // namespace

GtkAppWindow::GtkAppWindow(AppHandle app, const config::WindowSettings& s, const config::WindowIcon& icon,
                           WebKitWebView* view)
    : app_(std::move(app)), label_(s.label), view_(view) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  g_object_ref_sink(window_);
  // GDK gives windows the visual it picks for GL. On an X screen without a
  // compositing manager a window as large as the screen in that visual (ours,
  // maximized) leaves the windows over it unpainted: GTK's own dialogs showed
  // black. In the screen's default visual they draw, and so does the web view.
  if (GdkVisual* visual = x11_default_visual(gtk_widget_get_screen(GTK_WIDGET(window_))))
    gtk_widget_set_visual(GTK_WIDGET(window_), visual);
  gtk_window_set_title(window_, s.title.c_str());
  gtk_window_set_default_size(window_, static_cast<int>(s.width), static_cast<int>(s.height));
  gtk_window_set_resizable(window_, s.resizable);
  gtk_window_set_decorated(window_, s.decorations);
  gtk_window_set_keep_above(window_, s.always_on_top);
  always_on_top_ = s.always_on_top;
  gtk_window_set_skip_taskbar_hint(window_, s.skip_taskbar);
  gtk_window_set_accept_focus(window_, s.focus);
  gtk_window_set_role(window_, s.label.c_str());
  if (!icon.rgba.empty()) {
    // g_bytes_new_static does not copy, so the icon's pixel buffer has to outlive the pixbuf.
    // Pixels are 8-bit RGBA, four bytes each, so a 32-pixel-wide icon has rows of 128 bytes.
    GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    gtk_window_set_icon(window_, pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
  }
  if (s.center) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  if (s.maximized) gtk_window_maximize(window_);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  gtk_widget_add_events(GTK_WIDGET(window_), GDK_STRUCTURE_MASK);
  g_signal_connect(window_, "configure-event", G_CALLBACK(&GtkAppWindow::on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(&GtkAppWindow::on_state), this);
  gtk_widget_add_events(GTK_WIDGET(view_), GDK_BUTTON_PRESS_MASK);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(&GtkAppWindow::on_view_press), this);
  // Creates the GdkWindow while the window is still hidden, so position queries and
  // apply_functions have one to work on before show. The visual has to be chosen before this,
  // since a realized window keeps the one it has.
  gtk_widget_realize(GTK_WIDGET(window_));
}

GtkAppWindow::~GtkAppWindow() {
  if (window_) g_object_unref(window_);
}

gboolean GtkAppWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  auto* w = static_cast<GtkAppWindow*>(self);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w->window_));
  PhysicalPosition p{event->x * scale, event->y * scale};
  // A configure event also reports size changes, so "moved" goes out only when the position
  // differs from the last one. At scale 2, an event at 100, 50 is emitted as 200, 100.
  if (p.x != w->last_position_.x || p.y != w->last_position_.y) {
    w->last_position_ = p;
    (void)w->app_.emit("moved", json{{"x", p.x}, {"y", p.y}});
  }
  return FALSE;
}

// is_minimized and is_fullscreen read this cached mask, so their answers change only once the
// window system has reported the new state.
gboolean GtkAppWindow::on_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  static_cast<GtkAppWindow*>(self)->state_ = event->new_window_state;
  return FALSE;
}

gboolean GtkAppWindow::on_view_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* w = static_cast<GtkAppWindow*>(self);
  // Double clicks add GDK_2BUTTON_PRESS events, which are skipped. Root coordinates and the event
  // time are kept because start_dragging hands both to GTK for the move.
  if (event->type == GDK_BUTTON_PRESS && event->button == 1) {
    w->last_press_ = {true, static_cast<int>(event->x_root), static_cast<int>(event->y_root), event->time};
  }
  return FALSE;
}

Status GtkAppWindow::show() {
  if (!window_) return fail("the window has been destroyed");
  gtk_widget_show(GTK_WIDGET(window_));
  return success();
}

Status GtkAppWindow::hide() {
  gtk_widget_hide(GTK_WIDGET(window_));
  return success();
}

Status GtkAppWindow::set_focus() {
  if (!window_) return fail("the window has been destroyed");
  gtk_window_present(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return success();
}

double GtkAppWindow::scale_factor() const { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }

PhysicalSize GtkAppWindow::inner_size() const {
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  GtkAllocation a;
  gtk_widget_get_allocation(GTK_WIDGET(view_), &a);
  // Before layout the view has no real allocation (GTK starts widgets at 1 by 1), so the window's
  // own size stands in for it.
  if (!gtk_widget_get_realized(GTK_WIDGET(view_)) || a.width <= 1) {
    int w = 0, h = 0;
    gtk_window_get_size(window_, &w, &h);
    return {w * scale, h * scale};
  }
  return {a.width * scale, a.height * scale};
}

PhysicalSize GtkAppWindow::outer_size() const {
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  // Only a GdkWindow knows the frame, which includes the title bar and borders a window manager
  // adds; without one the inner size is returned.
  if (!gdk) return inner_size();
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  return {frame.width * scale, frame.height * scale};
}

PhysicalPosition GtkAppWindow::inner_position() const {
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  int x = 0, y = 0;
  if (gdk) gdk_window_get_origin(gdk, &x, &y);
  return {x * scale, y * scale};
}

PhysicalPosition GtkAppWindow::outer_position() const {
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!gdk) return {0, 0};
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  return {frame.x * scale, frame.y * scale};
}

std::optional<Monitor> GtkAppWindow::current_monitor() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  // Tries the monitor at the window, then the primary one if there is no GdkWindow, then the first
  // in the list, as a display may name no primary. An empty result means that none of these gave a
  // monitor.
  GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  GdkRectangle g;
  gdk_monitor_get_geometry(monitor, &g);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return Monitor{model ? model : "", {g.width * scale, g.height * scale}, {g.x * scale, g.y * scale},
                 static_cast<double>(scale)};
}

Status GtkAppWindow::set_size(double width, double height, bool logical) {
  // Logical values are already in GTK's units and pass through at 1.0; physical ones are divided
  // by the scale factor, so 1600 at scale 2 asks for 800.
  const double scale = logical ? 1.0 : scale_factor();
  auto width_px = to_window_pixels(width, scale, "width");
  if (!width_px) return fail(width_px.error());
  auto height_px = to_window_pixels(height, scale, "height");
  if (!height_px) return fail(height_px.error());
  // Both values have been checked before the window changes, so a bad height leaves it as it was.
  // GTK wants sizes of at least 1, so 0 and negative values become 1.
  const int w = std::max(1, width_px.value());
  const int h = std::max(1, height_px.value());
  // A maximized window keeps its size until it is unmaximized.
  if (gtk_window_is_maximized(window_)) gtk_window_unmaximize(window_);
  // The hints of a held window pin minimum and maximum to the old size and would clamp the resize,
  // so they move to the new size first.
  if (!resizable_) hold_size(w, h);
  gtk_window_resize(window_, w, h);
  return success();
}

void GtkAppWindow::hold_size(int width, int height) {
  GdkGeometry geometry{};
  geometry.min_width = geometry.max_width = width;
  geometry.min_height = geometry.max_height = height;
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

Status GtkAppWindow::set_position(double x, double y, bool logical) {
  const double scale = logical ? 1.0 : scale_factor();
  auto x_px = to_window_pixels(x, scale, "x");
  if (!x_px) return fail(x_px.error());
  auto y_px = to_window_pixels(y, scale, "y");
  if (!y_px) return fail(y_px.error());
  gtk_window_move(window_, x_px.value(), y_px.value());
  return success();
}

Status GtkAppWindow::set_always_on_top(bool on) {
  always_on_top_ = on;
  gtk_window_set_keep_above(window_, on);
  return success();
}

Status GtkAppWindow::set_decorations(bool on) {
  gtk_window_set_decorated(window_, on);
  apply_functions();
  return success();
}

Status GtkAppWindow::set_resizable(bool on) {
  // A window GTK itself holds fixed takes the natural size of the web view,
  // which follows the page; the size is held with size hints instead, so
  // that set_size can still change it.
  resizable_ = on;
  gtk_window_set_resizable(window_, TRUE);
  if (on) {
    gtk_window_set_geometry_hints(window_, nullptr, nullptr, static_cast<GdkWindowHints>(0));
  } else {
    int w = 0, h = 0;
    gtk_window_get_size(window_, &w, &h);
    hold_size(w, h);
  }
  apply_functions();
  return success();
}

Status GtkAppWindow::set_closable(bool on) {
  gtk_window_set_deletable(window_, on);
  apply_functions();
  return success();
}

Status GtkAppWindow::set_minimizable(bool on) {
  minimizable_ = on;
  apply_functions();
  return success();
}

Status GtkAppWindow::set_maximizable(bool on) {
  maximizable_ = on;
  apply_functions();
  return success();
}

bool GtkAppWindow::is_closable() const { return gtk_window_get_deletable(window_); }
bool GtkAppWindow::is_minimizable() const { return minimizable_; }
bool GtkAppWindow::is_maximizable() const { return maximizable_; }

// Sends the allowed window functions as one set, rebuilt each time from all three flags, because a
// call replaces what the previous one set. Does nothing while the window has no GdkWindow.
void GtkAppWindow::apply_functions() {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!gdk) return;
  // The X11 window class, told by name: the X11 headers' macros clash with ours.
  if (std::string_view(G_OBJECT_TYPE_NAME(gdk)) == "GdkX11Window") {
    // With GDK_FUNC_ALL set, the other bits name the functions taken away.
    unsigned removed = 0;
    if (!minimizable_) removed |= GDK_FUNC_MINIMIZE;
    if (!maximizable_) removed |= GDK_FUNC_MAXIMIZE;
    if (!gtk_window_get_deletable(window_)) removed |= GDK_FUNC_CLOSE;
    // With only minimizable_ false, the mask is GDK_FUNC_ALL plus GDK_FUNC_MINIMIZE, which allows
    // everything except minimizing.
    gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(GDK_FUNC_ALL | removed));
    return;
  }
  if (!minimizable_ || !maximizable_)
    log::debug(kTarget, "minimise and maximise controls cannot be changed on this display; left as they are");
}

Status GtkAppWindow::start_dragging() {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) {
    log::debug(kTarget, "start_dragging: no pointer device; nothing to drag with");
    return success();
  }
  int x = 0, y = 0;
  guint32 time = GDK_CURRENT_TIME;
  if (last_press_.valid) {
    // The drag belongs to the press that asked for it.
    x = last_press_.root_x;
    y = last_press_.root_y;
    time = last_press_.time;
    // A press is used up by one drag, so a later call without a new press starts from the
    // pointer's current position, not from stale coordinates.
    last_press_.valid = false;
  } else {
    gdk_device_get_position(pointer, nullptr, &x, &y);
  }
  gtk_window_begin_move_drag(window_, 1, x, y, time);
  return success();
}

Status GtkAppWindow::maximize() {
  gtk_window_maximize(window_);
  return success();
}

Status GtkAppWindow::unmaximize() {
  gtk_window_unmaximize(window_);
  return success();
}

bool GtkAppWindow::is_visible() const { return gtk_widget_get_visible(GTK_WIDGET(window_)); }
bool GtkAppWindow::is_focused() const { return gtk_window_is_active(window_); }
bool GtkAppWindow::is_maximized() const { return gtk_window_is_maximized(window_); }
bool GtkAppWindow::is_minimized() const { return state_ & GDK_WINDOW_STATE_ICONIFIED; }
bool GtkAppWindow::is_fullscreen() const { return state_ & GDK_WINDOW_STATE_FULLSCREEN; }
bool GtkAppWindow::is_decorated() const { return gtk_window_get_decorated(window_); }
// set_resizable keeps GTK's flag TRUE and records the choice in resizable_, while the constructor
// passes its setting to GTK's flag, so a window counts as resizable only when both agree.
bool GtkAppWindow::is_resizable() const { return resizable_ && gtk_window_get_resizable(window_); }
bool GtkAppWindow::is_always_on_top() const { return always_on_top_; }
std::string GtkAppWindow::title() const {
  const char* t = gtk_window_get_title(window_);
  return t ? t : "";
}

void GtkAppWindow::deliver_event(const std::string& event, long long handler, const ordered_json& payload) {
  // The script does nothing on a page where window.__VELLANES__ is not set. Event name and payload
  // go in as JSON, so quotes and backslashes arrive escaped; handler 7 and event moved give
  // deliver(7, "moved", ...). Invalid UTF-8 is replaced, as dump would otherwise throw.
  const std::string script = fmt::format(
      "window.__VELLANES__ && window.__VELLANES__.deliver({}, {}, {});", handler,
      json(event).dump(-1, ' ', false, json::error_handler_t::replace),
      payload.dump(-1, ' ', false, json::error_handler_t::replace));
  // No callback is passed, so the call does not wait for the script, and errors thrown in the page
  // are not reported here.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace vellanes::shell::gtk
