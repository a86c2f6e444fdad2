/* Drops files on an X11 window as a file manager does: the drag source's
   side of the XDND protocol, for the window end-to-end test (no Debian tool
   drops a file). It enters the window with text/uri-list, moves over its
   middle, drops once the window accepts, hands over the files' URIs when the
   window asks for the selection, and ends when the window says it has
   finished. Usage: x11_drop WINDOW-ID FILE...; status 0 once the window has
   finished the drop, 1 otherwise (no XdndAware window, refused, or 10
   seconds without an answer). */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static Display* display;
static Window source, target;

static void send_message(Atom type, long l1, long l2, long l3, long l4) {
  XEvent event;
  memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)source;
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  event.xclient.data.l[4] = l4;
  XSendEvent(display, target, False, NoEventMask, &event);
  XFlush(display);
}

/* "file://" and the path with every byte but unreserved ones and '/' as %XX. */
static size_t append_uri(char* out, const char* path) {
  static const char hex[] = "0123456789ABCDEF";
  size_t n = 0;
  n += (size_t)sprintf(out + n, "file://");
  for (const unsigned char* p = (const unsigned char*)path; *p; ++p) {
    if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
        strchr("/-._~", *p)) {
      out[n++] = (char)*p;
    } else {
      out[n++] = '%';
      out[n++] = hex[*p >> 4];
      out[n++] = hex[*p & 15];
    }
  }
  out[n++] = '\r';
  out[n++] = '\n';
  return n;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: x11_drop WINDOW-ID FILE...\n");
    return 2;
  }
  display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "x11_drop: cannot open the display\n");
    return 1;
  }
  target = (Window)strtoul(argv[1], NULL, 0);
  size_t room = 16;
  for (int i = 2; i < argc; ++i)
    room += 16 + 3 * strlen(argv[i]);
  char* uris = malloc(room);
  size_t length = 0;
  for (int i = 2; i < argc; ++i)
    length += append_uri(uris + length, argv[i]);

  Atom aware = XInternAtom(display, "XdndAware", False);
  Atom enter = XInternAtom(display, "XdndEnter", False);
  Atom position = XInternAtom(display, "XdndPosition", False);
  Atom status = XInternAtom(display, "XdndStatus", False);
  Atom drop = XInternAtom(display, "XdndDrop", False);
  Atom finished = XInternAtom(display, "XdndFinished", False);
  Atom selection = XInternAtom(display, "XdndSelection", False);
  Atom copy = XInternAtom(display, "XdndActionCopy", False);
  Atom uri_list = XInternAtom(display, "text/uri-list", False);

  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = NULL;
  if (XGetWindowProperty(display, target, aware, 0, 1, False, AnyPropertyType, &type, &format,
                         &items, &after, &data) != Success ||
      items == 0) {
    fprintf(stderr, "x11_drop: window %s takes no drops (no XdndAware)\n", argv[1]);
    return 1;
  }
  long version = *(long*)data;
  XFree(data);
  if (version > 5) version = 5;

  source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, selection, source, CurrentTime);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, target, &attributes);
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(display, target, DefaultRootWindow(display), attributes.width / 2,
                        attributes.height / 2, &x, &y, &child);
  send_message(enter, version << 24, (long)uri_list, None, None);
  send_message(position, 0, ((long)x << 16) | (y & 0xFFFF), CurrentTime, (long)copy);

  const time_t give_up = time(NULL) + 10;
  int dropped = 0;
  while (time(NULL) < give_up) {
    if (!XPending(display)) {
      struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
      poll(&fd, 1, 100);
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == ClientMessage && event.xclient.message_type == status && !dropped) {
      if (!(event.xclient.data.l[1] & 1)) {
        fprintf(stderr, "x11_drop: the window does not accept the files\n");
        return 1;
      }
      send_message(drop, 0, CurrentTime, 0, 0);
      dropped = 1;
    } else if (event.type == SelectionRequest) {
      XSelectionRequestEvent* request = &event.xselectionrequest;
      XEvent reply;
      memset(&reply, 0, sizeof reply);
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = request->requestor;
      reply.xselection.selection = request->selection;
      reply.xselection.target = request->target;
      reply.xselection.time = request->time;
      reply.xselection.property = None;
      if (request->target == uri_list) {
        XChangeProperty(display, request->requestor, request->property, uri_list, 8,
                        PropModeReplace, (unsigned char*)uris, (int)length);
        reply.xselection.property = request->property;
      }
      XSendEvent(display, request->requestor, False, NoEventMask, &reply);
      XFlush(display);
    } else if (event.type == ClientMessage && event.xclient.message_type == finished) {
      XCloseDisplay(display);
      free(uris);
      return 0;
    }
  }
  fprintf(stderr, "x11_drop: no answer from the window\n");
  return 1;
}
