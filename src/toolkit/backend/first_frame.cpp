// The first frame after the window maps, drawn on the CPU and put on the
// window with XPutImage, as a plain X11 viewer would. Through OpenGL it would
// wait for the driver to compile shaders (hundreds of milliseconds on a
// software rasteriser, even for a blit), which the next frames then do while
// this one is on screen.
//
// It takes ImGui's draw data as it is made for a window without dialogs: only
// axis-aligned rectangles (text, pictures, fills), each textured 1:1 from the
// font atlas or one of the content's textures. Sampling, colour and blending
// follow the GL pipeline with 8-bit rounding, so the picture matches the
// frames after it. Any other geometry, or a window visual that is not 8-bit
// true colour, declines, and the frame is drawn as usual.
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "toolkit/backend/backend.h"

// Last: Xlib's macros (None, Status, ...) would clash with the names above.
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xutil.h>

namespace tk::backend {
namespace {

struct Pixels {
  const uint8_t* data = nullptr;
  int w = 0, h = 0;
  size_t stride = 0;
};

// a * b / 255 for 8-bit normalised values, as Mesa's llvmpipe computes it.
inline uint8_t mul(unsigned a, unsigned b) {
  const unsigned t = a * b;
  return static_cast<uint8_t>((t + (t >> 8) + 128) >> 8);
}

// src over dst by alpha a, as the GL driver blends 8-bit colour: two
// products, summed (exactly so on llvmpipe; other drivers may round one step
// apart, which the next frame, drawn by GL, settles).
inline uint8_t blend(unsigned src, unsigned dst, unsigned a) {
  return static_cast<uint8_t>(std::min(255u, static_cast<unsigned>(mul(src, a)) + mul(dst, 255 - a)));
}

bool texturePixels(ImTextureID id, Pixels& out) {
  ImGuiIO& io = ImGui::GetIO();
  if (id == io.Fonts->TexID) {
    unsigned char* p;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&p, &w, &h);
    out = {p, w, h, static_cast<size_t>(w) * 4};
    return true;
  }
  for (const auto& [key, t] : state().textures) {
    if (reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t.id)) != id) continue;
    if (!t.pixels || !t.pixels->pixels.data()) return false;
    out = {t.pixels->pixels.data(), t.w, t.h, t.pixels->stride()};
    return true;
  }
  return false;
}

// One rectangle of six indices (two triangles over four corners, as ImGui's
// PrimRectUV makes them) blended into fb; false when the indices do not form one.
// Only rows [top, top + rows) are drawn, into strip (fw pixels a row).
bool rectangle(const ImDrawVert* v, const ImDrawIdx* idx, const Pixels& tex, const ImVec4& clip, ImVec2 k,
               uint8_t* strip, int fw, int top, int rows) {
  const ImDrawVert &a = v[idx[0]], &b = v[idx[1]], &c = v[idx[2]], &d = v[idx[5]];
  if (idx[3] != idx[0] || idx[4] != idx[2]) return false;
  if (a.pos.y != b.pos.y || b.pos.x != c.pos.x || c.pos.y != d.pos.y || d.pos.x != a.pos.x) return false;
  if (a.uv.y != b.uv.y || b.uv.x != c.uv.x || c.uv.y != d.uv.y || d.uv.x != a.uv.x) return false;
  if (a.col != b.col || a.col != c.col || a.col != d.col) return false;
  const float x0 = a.pos.x * k.x, x1 = c.pos.x * k.x, y0 = a.pos.y * k.y, y1 = c.pos.y * k.y;
  if (!(x1 > x0 && y1 > y0)) return x1 == x0 || y1 == y0;  // nothing to draw; mirrored ones decline
  // Pixels whose centres lie inside, within the scissor box (whole pixels, as
  // the renderer sets it).
  const int cx0 = std::max(0, static_cast<int>(clip.x * k.x)), cy0 = std::max(0, static_cast<int>(clip.y * k.y));
  const int cx1 = std::min(fw, static_cast<int>(clip.z * k.x));
  const int cy1 = std::min(top + rows, static_cast<int>(clip.w * k.y));
  const int px0 = std::max(cx0, static_cast<int>(std::ceil(x0 - 0.5f)));
  const int px1 = std::min(cx1, static_cast<int>(std::ceil(x1 - 0.5f)));
  const int py0 = std::max({top, cy0, static_cast<int>(std::ceil(y0 - 0.5f))});
  const int py1 = std::min(cy1, static_cast<int>(std::ceil(y1 - 0.5f)));
  if (px1 <= px0) return true;
  const uint8_t vr = a.col & 0xFF, vg = (a.col >> 8) & 0xFF, vb = (a.col >> 16) & 0xFF, va = a.col >> 24;
  // The texel columns are the same on every row: found once. Under opaque
  // white (pictures), an opaque texel is the result and a clear one leaves
  // the pixel as it is, exactly as the products below give them.
  thread_local std::vector<int> cols;
  cols.resize(static_cast<size_t>(px1 - px0));
  for (int x = px0; x < px1; ++x) {
    const float u = a.uv.x + (x + 0.5f - x0) / (x1 - x0) * (c.uv.x - a.uv.x);
    cols[static_cast<size_t>(x - px0)] = std::clamp(static_cast<int>(std::floor(u * tex.w)), 0, tex.w - 1) * 4;
  }
  const bool white = a.col == 0xFFFFFFFFu;
  for (int y = py0; y < py1; ++y) {
    const float v = a.uv.y + (y + 0.5f - y0) / (y1 - y0) * (c.uv.y - a.uv.y);
    const int ty = std::clamp(static_cast<int>(std::floor(v * tex.h)), 0, tex.h - 1);
    const uint8_t* row = tex.data + ty * tex.stride;
    uint8_t* out = strip + (static_cast<size_t>(y - top) * fw + px0) * 4;
    for (const int col : cols) {
      const uint8_t* t = row + col;
      if (white && (t[3] == 255 || t[3] == 0)) {
        if (t[3]) std::memcpy(out, t, 3);
      } else {
        const uint8_t sa = mul(t[3], va);
        const uint8_t s[3] = {mul(t[0], vr), mul(t[1], vg), mul(t[2], vb)};
        for (int i = 0; i < 3; ++i) out[i] = blend(s[i], out[i], sa);
      }
      out += 4;
    }
  }
  return true;
}

}  // namespace

bool composeOnCpu(ImDrawData* dd, int fw, const float clear[3], uint8_t* strip, int top, int rows) {
  const uint8_t bg[4] = {static_cast<uint8_t>(std::lround(clear[0] * 255)),
                         static_cast<uint8_t>(std::lround(clear[1] * 255)),
                         static_cast<uint8_t>(std::lround(clear[2] * 255)), 255};
  for (size_t i = 0; i < static_cast<size_t>(fw) * rows; ++i) std::memcpy(strip + i * 4, bg, 4);
  const ImVec2 k = dd->FramebufferScale;
  for (int n = 0; n < dd->CmdListsCount; ++n) {
    const ImDrawList* list = dd->CmdLists[n];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback || cmd.ElemCount % 6) return false;
      Pixels tex;
      if (!texturePixels(cmd.TextureId, tex)) return false;
      const ImVec4 clip{cmd.ClipRect.x - dd->DisplayPos.x, cmd.ClipRect.y - dd->DisplayPos.y,
                        cmd.ClipRect.z - dd->DisplayPos.x, cmd.ClipRect.w - dd->DisplayPos.y};
      const ImDrawVert* v = list->VtxBuffer.Data + cmd.VtxOffset;
      const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset;
      for (unsigned i = 0; i < cmd.ElemCount; i += 6)
        if (!rectangle(v, idx + i, tex, clip, k, strip, fw, top, rows)) return false;
    }
  }
  return true;
}

namespace {

// The lowest bit of an 8-bit channel mask, or -1 for any other mask.
int channelShift(unsigned long mask) {
  for (int sh = 0; sh + 8 <= 32; ++sh)
    if (mask == 0xFFul << sh) return sh;
  return -1;
}

}  // namespace

bool drawOnCpu(ImDrawData* dd, GLFWwindow* window, int fw, int fh, const float clear[3]) {
  Display* dpy = glfwGetX11Display();
  const ::Window xw = glfwGetX11Window(window);
  XWindowAttributes wa;
  if (!dpy || !xw || !XGetWindowAttributes(dpy, xw, &wa) || !wa.visual || wa.visual->c_class != TrueColor) return false;
  const int rs = channelShift(wa.visual->red_mask), gs = channelShift(wa.visual->green_mask);
  const int bs = channelShift(wa.visual->blue_mask);
  if (rs < 0 || gs < 0 || bs < 0 || (wa.depth != 24 && wa.depth != 32)) return false;
  // Whatever the depth holds besides colour (alpha in a 32-bit visual) is opaque.
  const uint32_t rest = (wa.depth == 32 ? 0xFFFFFFFFu : 0xFFFFFFu) &
                        ~static_cast<uint32_t>(wa.visual->red_mask | wa.visual->green_mask | wa.visual->blue_mask);

  // In strips, so the frame is never held whole: composed as RGBA, then
  // turned into the visual's pixels in place and sent.
  constexpr int kStrip = 64;
  std::vector<uint8_t> strip(static_cast<size_t>(fw) * kStrip * 4);
  XImage* img = XCreateImage(dpy, wa.visual, static_cast<unsigned>(wa.depth), ZPixmap, 0,
                             reinterpret_cast<char*>(strip.data()), static_cast<unsigned>(fw), kStrip, 32, fw * 4);
  if (!img) return false;
  if (img->bits_per_pixel != 32) {  // a server that packs 24-bit pixels in three bytes
    img->data = nullptr;
    XDestroyImage(img);
    return false;
  }
  img->byte_order = LSBFirst;  // the pixels are written as host-order words; Xlib swaps if the server differs
  img->bitmap_bit_order = LSBFirst;
  GC gc = XCreateGC(dpy, xw, 0, nullptr);
  bool ok = true;
  for (int top = 0; ok && top < fh; top += kStrip) {
    const int rows = std::min(kStrip, fh - top);
    ok = composeOnCpu(dd, fw, clear, strip.data(), top, rows);
    if (!ok) break;
    for (size_t i = 0; i < static_cast<size_t>(fw) * rows; ++i) {
      uint8_t* p = strip.data() + i * 4;
      const uint32_t px = static_cast<uint32_t>(p[0]) << rs | static_cast<uint32_t>(p[1]) << gs |
                          static_cast<uint32_t>(p[2]) << bs | rest;
      std::memcpy(p, &px, 4);
    }
    XPutImage(dpy, xw, gc, img, 0, 0, 0, top, static_cast<unsigned>(fw), static_cast<unsigned>(rows));
  }
  XFreeGC(dpy, gc);
  img->data = nullptr;  // the strip's, not Xlib's, to free
  XDestroyImage(img);
  XFlush(dpy);
  return ok;
}

}  // namespace tk::backend
