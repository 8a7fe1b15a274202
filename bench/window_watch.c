// Watches the display for a window by title, for the start-up benchmark:
//   window_watch TITLE TIMEOUT_MS QUIET_MS
// prints "mapped MS" when a window named TITLE is mapped and then
// "painted MS", the time of the last change of its pixels before QUIET_MS
// without any (the X damage extension reports each change as the X server
// receives it): the first frame of what the window settles on showing.
// Times are milliseconds of the real-time clock, so they compare with the
// time the caller started the program. Exits 1 when TIMEOUT_MS passes first.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static int named(Display* display, Window window, const char* title) {
  char* name = NULL;
  if (!XFetchName(display, window, &name) || !name) return 0;
  int same = strcmp(name, title) == 0;
  XFree(name);
  return same;
}

static int ignore_errors(Display* display, XErrorEvent* error) {
  (void)display;
  (void)error;
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: window_watch TITLE TIMEOUT_MS QUIET_MS\n");
    return 2;
  }
  const char* title = argv[1];
  const double timeout = atof(argv[2]);
  const double quiet = atof(argv[3]);
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(ignore_errors);
  int damage_event, damage_error;
  if (!XDamageQueryExtension(display, &damage_event, &damage_error)) {
    fprintf(stderr, "the display has no damage extension\n");
    return 2;
  }
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  printf("watching %.3f\n", now_ms());
  fflush(stdout);

  const double start = now_ms();
  Window found = 0;
  double last_damage = -1;
  struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == CreateNotify && !found) {
        XSelectInput(display, event.xcreatewindow.window, StructureNotifyMask | PropertyChangeMask);
      } else if (event.type == MapNotify && !found) {
        Window window = event.xmap.window;
        if (named(display, window, title)) {
          found = window;
          printf("mapped %.3f\n", now_ms());
          fflush(stdout);
          XDamageCreate(display, found, XDamageReportNonEmpty);
        }
      } else if (event.type == damage_event + XDamageNotify) {
        XDamageNotifyEvent* damage = (XDamageNotifyEvent*)&event;
        last_damage = now_ms();
        XDamageSubtract(display, damage->damage, None, None);
      }
    }
    const double t = now_ms();
    if (found && last_damage >= 0 && t - last_damage >= quiet) {
      printf("painted %.3f\n", last_damage);
      return 0;
    }
    if (t - start > timeout) {
      fprintf(stderr, found ? "no settled frame before the timeout\n" : "no such window before the timeout\n");
      return 1;
    }
    poll(&fd, 1, 5);
  }
}
