// Implements host/window/x11_errors.h.
#include "host/window/x11_errors.h"

#if SOLIDS_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace {

XErrorHandler next_handler = nullptr;

int on_x_error(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return next_handler ? next_handler(display, error) : 0;
}

}  // namespace

void tolerate_events_to_a_closed_window() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  next_handler = XSetErrorHandler(on_x_error);
}
#else
void tolerate_events_to_a_closed_window() {}
#endif
