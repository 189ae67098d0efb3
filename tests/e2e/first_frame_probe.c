/* Preloaded into glimm by the end-to-end tests (LD_PRELOAD) to see how its
 * first frame reaches the window. It passes every call on and notes, in the
 * folder named by GLIMM_PROBE_OUT:
 *
 *   first.txt  "puts N rows R width W": the XPutImage calls made on the GLFW
 *              window before the first glfwSwapBuffers (the first OpenGL
 *              frame), and how many rows and what width they covered together;
 *   first.ppm  the window's pixels at that moment, just before the swap.
 *
 * So a first frame composed on the CPU shows as puts covering the window, and
 * its pixels can be compared with what the OpenGL frames show afterwards. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

typedef struct GLFWwindow GLFWwindow;

/* The puts before the first swap, per drawable (GLFW also puts its cursors'
 * images on pixmaps of their own). */
struct Puts {
  Drawable d;
  int calls, rows, width;
};
static struct Puts puts_seen[64];
static int drawables, swapped;

int XPutImage(Display* dpy, Drawable d, GC gc, XImage* img, int sx, int sy, int dx, int dy, unsigned w, unsigned h) {
  static int (*real)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned);
  if (!real) real = dlsym(RTLD_NEXT, "XPutImage");
  if (!swapped) {
    int i = 0;
    while (i < drawables && puts_seen[i].d != d) ++i;
    if (i < 64) {
      if (i == drawables) puts_seen[drawables++].d = d;
      ++puts_seen[i].calls;
      puts_seen[i].rows += (int)h;
      if ((int)w > puts_seen[i].width) puts_seen[i].width = (int)w;
    }
  }
  return real(dpy, d, gc, img, sx, sy, dx, dy, w, h);
}

static void writePpm(Display* dpy, Window xw, const char* path) {
  XWindowAttributes wa;
  if (!dpy || !XGetWindowAttributes(dpy, xw, &wa)) return;
  XImage* img = XGetImage(dpy, xw, 0, 0, (unsigned)wa.width, (unsigned)wa.height, AllPlanes, ZPixmap);
  if (!img) return;
  FILE* f = fopen(path, "wb");
  if (f) {
    fprintf(f, "P6\n%d %d\n255\n", img->width, img->height);
    for (int y = 0; y < img->height; ++y)
      for (int x = 0; x < img->width; ++x) {
        const unsigned long p = XGetPixel(img, x, y);
        const unsigned char rgb[3] = {(unsigned char)((p & img->red_mask) >> 16),
                                      (unsigned char)((p & img->green_mask) >> 8), (unsigned char)(p & img->blue_mask)};
        fwrite(rgb, 1, 3, f);
      }
    fclose(f);
  }
  XDestroyImage(img);
}

/* The picture first, then the note: once the note is there, both are whole. */
static void note(GLFWwindow* w) {
  const char* out = getenv("GLIMM_PROBE_OUT");
  Display* (*display)(void) = (Display * (*)(void)) dlsym(RTLD_DEFAULT, "glfwGetX11Display");
  Window (*window)(GLFWwindow*) = (Window(*)(GLFWwindow*))dlsym(RTLD_DEFAULT, "glfwGetX11Window");
  if (!out || !display || !window) return;
  const Window xw = window(w);
  struct Puts seen = {xw, 0, 0, 0};
  for (int i = 0; i < drawables; ++i)
    if (puts_seen[i].d == xw) seen = puts_seen[i];
  char path[4096], done[4096];
  snprintf(path, sizeof path, "%s/first.ppm", out);
  writePpm(display(), xw, path);
  snprintf(path, sizeof path, "%s/first.tmp", out);
  snprintf(done, sizeof done, "%s/first.txt", out);
  FILE* f = fopen(path, "w");
  if (!f) return;
  fprintf(f, "puts %d rows %d width %d\n", seen.calls, seen.rows, seen.width);
  fclose(f);
  rename(path, done);
}

void glfwSwapBuffers(GLFWwindow* w) {
  static void (*real)(GLFWwindow*);
  if (!real) real = (void (*)(GLFWwindow*))dlsym(RTLD_NEXT, "glfwSwapBuffers");
  if (!swapped) {
    swapped = 1;
    note(w);
  }
  real(w);
}
