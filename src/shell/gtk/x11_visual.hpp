#pragma once
#include <gtk/gtk.h>

namespace vellanes::shell::gtk {

// The X screen's own default visual, or null when the screen is not an X
// screen. Apart from the rest of this room: the X11 headers' macros clash
// with our names.
GdkVisual* x11_default_visual(GdkScreen* screen);

}  // namespace vellanes::shell::gtk
