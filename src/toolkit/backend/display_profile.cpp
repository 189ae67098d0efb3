// The display's ICC profile, as colour management tools publish it on the X
// root window (the _ICC_PROFILE property of the ICC Profiles in X
// convention, screen 0).
// The backend first: Xlib defines macros (None, Status) its headers use as names.
#include "toolkit/backend/backend.h"
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on

#include <cstring>

namespace tk {

namespace {

// Larger properties are not profiles worth reading.
constexpr long kMaxProfileBytes = 4L << 20;

std::vector<uint8_t> readRootProfile() {
  std::vector<uint8_t> profile;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return profile;
  const Atom atom = XInternAtom(dpy, "_ICC_PROFILE", True);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (atom != None &&
      XGetWindowProperty(dpy, DefaultRootWindow(dpy), atom, 0, kMaxProfileBytes / 4, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      data && format == 8 && after == 0)
    profile.assign(data, data + count);
  if (data) XFree(data);
  XCloseDisplay(dpy);
  return profile;
}

}  // namespace

const std::vector<uint8_t>& backend::rootProfile() {
  static const std::vector<uint8_t> profile = readRootProfile();
  return profile;
}

}  // namespace tk
