/*
 * Finds the GdkVisual that stands for an X screen's default visual by looking up its X visual id.
 */
#include "shell/gtk/x11_visual.hpp"

#include <gdk/gdkx.h>

namespace vellanes::shell::gtk {

GdkVisual* x11_default_visual(GdkScreen* screen) {
  // The cast and calls below hold only for GDK's X11 backend; a Wayland screen must stop here.
  if (!screen || !GDK_IS_X11_SCREEN(screen)) return nullptr;
  Visual* visual = XDefaultVisualOfScreen(gdk_x11_screen_get_xscreen(screen));
  return visual ? gdk_x11_screen_lookup_visual(screen, XVisualIDFromVisual(visual)) : nullptr;
}

}  // namespace vellanes::shell::gtk
