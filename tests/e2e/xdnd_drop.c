/* xdnd_drop: drops files onto an X11 window the way a file manager does, for
 * the end-to-end tests (no Debian tool can act as an XDND drag source).
 *
 *   xdnd_drop (-w WINDOW_ID | -n WINDOW_NAME) [-x X -y Y] [-t SECONDS] PATH...
 *
 * X and Y are relative to the target window (default 100, 100). Each PATH is
 * sent as a file:// URI exactly as given (make it absolute first), percent-
 * encoded, in a CRLF-separated text/uri-list. Exits 0 once the target has
 * fetched the list and sent XdndFinished; non-zero with a message otherwise. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

static Display* dpy;
/* Off-screen window that identifies this drag in every message and owns XdndSelection. */
static Window src;
static Atom aEnter, aPosition, aStatus, aDrop, aFinished, aSelection, aCopy, aUriList, aTargets;

/* Sends a 32-bit ClientMessage straight to target with no event mask. The flush puts it on the
   wire at once rather than on the next read. */
static void send_client(Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent ev;
  memset(&ev, 0, sizeof ev);
  ev.xclient.type = ClientMessage;
  ev.xclient.display = dpy;
  ev.xclient.window = target;
  ev.xclient.message_type = type;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = l0;
  ev.xclient.data.l[1] = l1;
  ev.xclient.data.l[2] = l2;
  ev.xclient.data.l[3] = l3;
  ev.xclient.data.l[4] = l4;
  XSendEvent(dpy, target, False, NoEventMask, &ev);
  XFlush(dpy);
}

/* Monotonic seconds, so the deadline does not move if the wall clock changes. */
static double now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

/* Waits for the next event until the deadline; returns 0 on timeout. */
static int next_event(XEvent* ev, double deadline) {
  /* Events already queued are returned without waiting. Otherwise select sleeps on the display
     connection until data arrives or the time left runs out, and the loop checks again. */
  while (!XPending(dpy)) {
    double left = deadline - now();
    if (left <= 0) return 0;
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(ConnectionNumber(dpy), &fds);
    struct timeval tv = {(long)left, (long)((left - (long)left) * 1e6)};
    select(ConnectionNumber(dpy) + 1, &fds, NULL, NULL, &tv);
  }
  XNextEvent(dpy, ev);
  return 1;
}

/* Depth-first search from w for the first window whose name is exactly name; None when none
   matches. */
static Window find_by_name(Window w, const char* name) {
  char* wname = NULL;
  if (XFetchName(dpy, w, &wname) && wname) {
    int hit = strcmp(wname, name) == 0;
    XFree(wname);
    if (hit) return w;
  }
  Window root, parent, *kids = NULL;
  unsigned n = 0;
  Window found = None;
  if (XQueryTree(dpy, w, &root, &parent, &kids, &n)) {
    for (unsigned i = 0; i < n && found == None; i++) found = find_by_name(kids[i], name);
    if (kids) XFree(kids);
  }
  return found;
}

/* Appends "file://" + path with every byte outside the unreserved set and "/"
 * percent-encoded, then CRLF. */
static void append_uri(char** buf, size_t* len, const char* path) {
  static const char hex[] = "0123456789ABCDEF";
  size_t need = *len + 7 + strlen(path) * 3 + 3;
  *buf = realloc(*buf, need);
  char* p = *buf + *len;
  p += sprintf(p, "file://");
  for (const unsigned char* s = (const unsigned char*)path; *s; s++) {
    unsigned char c = *s;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || strchr("-._~/", c)) {
      *p++ = (char)c;
    } else {
      *p++ = '%';
      *p++ = hex[c >> 4];
      *p++ = hex[c & 15];
    }
  }
  *p++ = '\r';
  *p++ = '\n';
  *len = (size_t)(p - *buf);
}

static int fail(const char* msg) {
  fprintf(stderr, "xdnd_drop: %s\n", msg);
  return 2;
}

int main(int argc, char** argv) {
  Window target = None;
  const char* name = NULL;
  int x = 100, y = 100;
  double timeout = 10;
  int i = 1;
  /* Options come in pairs before the paths. Parsing stops at the first argument without a dash or
     at an unknown option, leaving i on the first path. */
  for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
    if (!strcmp(argv[i], "-w"))
      target = strtoul(argv[i + 1], NULL, 0);
    else if (!strcmp(argv[i], "-n"))
      name = argv[i + 1];
    else if (!strcmp(argv[i], "-x"))
      x = atoi(argv[i + 1]);
    else if (!strcmp(argv[i], "-y"))
      y = atoi(argv[i + 1]);
    else if (!strcmp(argv[i], "-t"))
      timeout = atof(argv[i + 1]);
    else
      break;
  }
  /* At least one path and a target, by id or by name, are required. */
  if (i >= argc || (target == None && !name)) {
    fprintf(stderr, "usage: xdnd_drop (-w WINDOW_ID | -n WINDOW_NAME) [-x X -y Y] [-t SECONDS] PATH...\n");
    return 2;
  }
  dpy = XOpenDisplay(NULL);
  if (!dpy) return fail("cannot open display");
  Window root = DefaultRootWindow(dpy);
  /* An id given with -w is used as is, and -n is searched only without one. */
  if (target == None && (target = find_by_name(root, name)) == None) return fail("no window with that name");

  /* The list is not NUL-terminated; listLen carries its length. */
  char* list = NULL;
  size_t listLen = 0;
  for (; i < argc; i++) append_uri(&list, &listLen, argv[i]);

  aEnter = XInternAtom(dpy, "XdndEnter", False);
  aPosition = XInternAtom(dpy, "XdndPosition", False);
  aStatus = XInternAtom(dpy, "XdndStatus", False);
  aDrop = XInternAtom(dpy, "XdndDrop", False);
  aFinished = XInternAtom(dpy, "XdndFinished", False);
  aSelection = XInternAtom(dpy, "XdndSelection", False);
  aCopy = XInternAtom(dpy, "XdndActionCopy", False);
  aUriList = XInternAtom(dpy, "text/uri-list", False);
  aTargets = XInternAtom(dpy, "TARGETS", False);

  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* prop = NULL;
  /* A target without an XdndAware property (n == 0) cannot take part in the protocol. */
  if (XGetWindowProperty(dpy, target, XInternAtom(dpy, "XdndAware", False), 0, 1, False, AnyPropertyType, &type,
                         &format, &n, &after, &prop) != Success ||
      n == 0)
    return fail("target window is not XdndAware");
  XFree(prop);

  src = XCreateSimpleWindow(dpy, root, -10, -10, 1, 1, 0, 0, 0);
  /* The owner is read back to confirm that ownership was actually taken. */
  XSetSelectionOwner(dpy, aSelection, src, CurrentTime);
  if (XGetSelectionOwner(dpy, aSelection) != src) return fail("cannot own XdndSelection");

  int rx, ry;
  Window child;
  /* XdndPosition carries root coordinates, so the window-relative point is translated first. */
  XTranslateCoordinates(dpy, target, root, x, y, &rx, &ry, &child);

  double deadline = now() + timeout;
  /* The high byte of l1 is protocol version 5. Its low bit is clear because all the types offered
     (just text/uri-list) fit in l2 to l4. */
  send_client(target, aEnter, (long)src, 5L << 24, (long)aUriList, 0, 0);
  /* x goes in the high 16 bits and y in the low: rx 300, ry 200 give (300 << 16) | 200. Copy is
     the action asked for. */
  send_client(target, aPosition, (long)src, 0, ((long)rx << 16) | (ry & 0xffff), CurrentTime, (long)aCopy);

  int dropped = 0, served = 0;
  XEvent ev;
  while (next_event(&ev, deadline)) {
    /* Only the first XdndStatus is acted on, and bit 0 of l1 says whether the target accepts.
       Later statuses are ignored once dropped is set. */
    if (ev.type == ClientMessage && ev.xclient.message_type == aStatus && !dropped) {
      if (!(ev.xclient.data.l[1] & 1)) return fail("target refused the drop");
      send_client(target, aDrop, (long)src, 0, CurrentTime, 0, 0);
      dropped = 1;
    } else if (ev.type == SelectionRequest) {
      XSelectionRequestEvent* rq = &ev.xselectionrequest;
      XEvent reply;
      memset(&reply, 0, sizeof reply);
      reply.xselection.type = SelectionNotify;
      reply.xselection.display = dpy;
      reply.xselection.requestor = rq->requestor;
      reply.xselection.selection = rq->selection;
      reply.xselection.target = rq->target;
      reply.xselection.time = rq->time;
      reply.xselection.property = rq->property;
      /* The TARGETS answer lists what can be converted: TARGETS itself and text/uri-list. */
      if (rq->target == aTargets) {
        Atom offered[2] = {aTargets, aUriList};
        XChangeProperty(dpy, rq->requestor, rq->property, XA_ATOM, 32, PropModeReplace, (unsigned char*)offered, 2);
      } else if (rq->target == aUriList) {
        /* The list goes as 8-bit data of the requested type; served records that the target
           fetched it. */
        XChangeProperty(dpy, rq->requestor, rq->property, rq->target, 8, PropModeReplace, (unsigned char*)list,
                        (int)listLen);
        served = 1;
      } else {
        /* Any other target is refused by answering with no property. */
        reply.xselection.property = None;
      }
      XSendEvent(dpy, rq->requestor, False, NoEventMask, &reply);
      XFlush(dpy);
    } else if (ev.type == ClientMessage && ev.xclient.message_type == aFinished) {
      /* GLFW 3.3 puts the byte count where XDND 5 has the accept flag. */
      if (!served) return fail("XdndFinished before the list was fetched");
      /* A zero in l1 counts as a refusal. */
      if (ev.xclient.data.l[1] == 0) return fail("target did not accept the drop");
      XCloseDisplay(dpy);
      free(list);
      return 0;
    }
  }
  /* The message names the stage the exchange reached before the deadline passed. */
  return fail(!dropped  ? "timed out waiting for XdndStatus"
              : !served ? "timed out waiting for the selection request"
                        : "timed out waiting for XdndFinished");
}
