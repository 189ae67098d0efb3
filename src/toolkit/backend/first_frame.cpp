// The first frame after the window maps, drawn on the CPU and put up with one
// texture upload and a blit, as a bare OpenGL program would. Through ImGui's
// renderer it would wait for the driver to compile its shaders (hundreds of
// milliseconds on a software rasteriser), which the next frames then do while
// this one is on screen.
//
// It takes ImGui's draw data as it is made for a window without dialogs: only
// axis-aligned rectangles (text, pictures, fills), each textured 1:1 from the
// font atlas or one of the content's textures. Sampling, colour and blending
// follow the GL pipeline with 8-bit rounding, so the picture matches the
// frames after it. Any other geometry declines, and the frame is drawn as
// usual.
#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "toolkit/backend/backend.h"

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
bool rectangle(const ImDrawVert* v, const ImDrawIdx* idx, const Pixels& tex, const ImVec4& clip, ImVec2 k,
               std::vector<uint8_t>& fb, int fw, int fh) {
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
  const int cx1 = std::min(fw, static_cast<int>(clip.z * k.x)), cy1 = std::min(fh, static_cast<int>(clip.w * k.y));
  const int px0 = std::max(cx0, static_cast<int>(std::ceil(x0 - 0.5f)));
  const int px1 = std::min(cx1, static_cast<int>(std::ceil(x1 - 0.5f)));
  const int py0 = std::max(cy0, static_cast<int>(std::ceil(y0 - 0.5f)));
  const int py1 = std::min(cy1, static_cast<int>(std::ceil(y1 - 0.5f)));
  const uint8_t vr = a.col & 0xFF, vg = (a.col >> 8) & 0xFF, vb = (a.col >> 16) & 0xFF, va = a.col >> 24;
  for (int y = py0; y < py1; ++y) {
    const float v = a.uv.y + (y + 0.5f - y0) / (y1 - y0) * (c.uv.y - a.uv.y);
    const int ty = std::clamp(static_cast<int>(std::floor(v * tex.h)), 0, tex.h - 1);
    const uint8_t* row = tex.data + ty * tex.stride;
    uint8_t* out = fb.data() + (static_cast<size_t>(y) * fw + px0) * 4;
    for (int x = px0; x < px1; ++x, out += 4) {
      const float u = a.uv.x + (x + 0.5f - x0) / (x1 - x0) * (c.uv.x - a.uv.x);
      const uint8_t* t = row + std::clamp(static_cast<int>(std::floor(u * tex.w)), 0, tex.w - 1) * 4;
      const uint8_t sa = mul(t[3], va);
      const uint8_t s[3] = {mul(t[0], vr), mul(t[1], vg), mul(t[2], vb)};
      for (int i = 0; i < 3; ++i) out[i] = blend(s[i], out[i], sa);
    }
  }
  return true;
}

}  // namespace

bool drawOnCpu(ImDrawData* dd, int fw, int fh, const float clear[3]) {
  const ImVec2 k = dd->FramebufferScale;
  std::vector<uint8_t> fb(static_cast<size_t>(fw) * fh * 4);
  for (size_t i = 0; i < fb.size(); i += 4) {
    fb[i] = static_cast<uint8_t>(std::lround(clear[0] * 255));
    fb[i + 1] = static_cast<uint8_t>(std::lround(clear[1] * 255));
    fb[i + 2] = static_cast<uint8_t>(std::lround(clear[2] * 255));
    fb[i + 3] = 255;
  }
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
        if (!rectangle(v, idx + i, tex, clip, k, fb, fw, fh)) return false;
    }
  }

  // Up through a texture attached to a framebuffer, blitted upside down (GL
  // counts rows from the bottom).
  static const auto genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(glfwGetProcAddress("glGenFramebuffers"));
  static const auto deleteFramebuffers =
      reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(glfwGetProcAddress("glDeleteFramebuffers"));
  static const auto bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(glfwGetProcAddress("glBindFramebuffer"));
  static const auto framebufferTexture2D =
      reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(glfwGetProcAddress("glFramebufferTexture2D"));
  static const auto blitFramebuffer = reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(glfwGetProcAddress("glBlitFramebuffer"));
  if (!genFramebuffers || !deleteFramebuffers || !bindFramebuffer || !framebufferTexture2D || !blitFramebuffer)
    return false;
  GLuint tex, fbo;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, fw, fh, 0, GL_RGBA, GL_UNSIGNED_BYTE, fb.data());
  genFramebuffers(1, &fbo);
  bindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  framebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  blitFramebuffer(0, 0, fw, fh, 0, fh, fw, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  bindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  deleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &tex);
  return true;
}

}  // namespace tk::backend
