// Reports every change of a window's pixels, for the keys benchmark:
//   damage_watch WINDOW_ID
// prints "T X Y W H" for each damaged rectangle as the X server reports it
// (T in milliseconds of the real-time clock, so it compares with the
// caller's Date.now(); X Y W H in the window's pixels), until it is ended or
// the window goes. What a frame repainted is the rectangles reported for it.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: damage_watch WINDOW_ID\n");
    return 2;
  }
  Window window = (Window)strtoul(argv[1], NULL, 0);
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "cannot open the display\n");
    return 2;
  }
  int damage_event, damage_error;
  if (!XDamageQueryExtension(display, &damage_event, &damage_error)) {
    fprintf(stderr, "the display has no damage extension\n");
    return 2;
  }
  XSelectInput(display, window, StructureNotifyMask);
  XDamageCreate(display, window, XDamageReportRawRectangles);
  XSync(display, False);
  printf("watching %.3f\n", now_ms());
  fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == DestroyNotify) return 0;
    if (event.type == damage_event + XDamageNotify) {
      XDamageNotifyEvent* damage = (XDamageNotifyEvent*)&event;
      printf("%.3f %d %d %d %d\n", now_ms(), damage->area.x, damage->area.y, damage->area.width, damage->area.height);
      if (!damage->more) fflush(stdout);
    }
  }
}
