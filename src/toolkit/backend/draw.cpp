// Drawing the window's content with ImGui's background draw list: layout to
// the window's size, text in the theme's fonts, pictures and raster frames as
// textures shown 1:1 (nearest filtering, alpha-blended, no tint).
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "toolkit/backend/backend.h"
#include "toolkit/text.h"

namespace tk::backend {
namespace {

const ImU32 kText = IM_COL32(243, 243, 243, 255);
const ImU32 kWindowBg = IM_COL32(23, 23, 24, 255);
const ImU32 kPanel = IM_COL32(48, 48, 52, 255);
const ImU32 kProgressTrack = IM_COL32(60, 60, 64, 255);
const ImU32 kProgressFill = IM_COL32(66, 150, 250, 255);

State g_state;

// Gives OpenGL the texture's pixels, reusing its storage when it has some of
// this size.
void send(Texture& t, const glimm::Image& bm, bool resized) {
  glBindTexture(GL_TEXTURE_2D, t.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (resized)
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.w, t.h, 0, GL_RGBA, GL_UNSIGNED_BYTE, bm.pixels.data());
  else
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t.w, t.h, GL_RGBA, GL_UNSIGNED_BYTE, bm.pixels.data());
}

// Uploads a bitmap into the texture kept for `key`. Until OpenGL has drawn a
// frame, frames are drawn on the CPU from the bitmap itself: the copy into
// the driver (tens of milliseconds for a window-sized frame on a software
// rasteriser) waits for the first frame OpenGL draws, not the first picture.
Texture& upload(const void* key, const glimm::Image& bm) {
  Texture& t = state().textures[key];
  if (!t.id) {
    glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  const bool resized = t.stale || t.w != bm.width || t.h != bm.height;
  t.w = static_cast<int>(bm.width);
  t.h = static_cast<int>(bm.height);
  t.stale = !state().glDrawn;
  if (!t.stale) send(t, bm, resized);
  return t;
}

void image(const Texture& t, ImVec2 at) {
  const ImVec2 k = state().fbScale();
  const ImVec2 p{std::round(at.x * k.x) / k.x, std::round(at.y * k.y) / k.y};
  ImGui::GetBackgroundDrawList()->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t.id)), p,
                                           {p.x + t.w / k.x, p.y + t.h / k.y});
}

// Area-averaged downscale (colour weighted by alpha), so a large icon stays
// smooth at a small size.
glimm::Image resample(const glimm::Image& src, int w, int h) {
  glimm::Image out;
  if (glimm::allocateImage(out, w, h)) return out;
  for (int y = 0; y < h; ++y) {
    const int64_t y0 = y * src.height / h, y1 = std::max(y0 + 1, (y + 1) * src.height / h);
    for (int x = 0; x < w; ++x) {
      const int64_t x0 = x * src.width / w, x1 = std::max(x0 + 1, (x + 1) * src.width / w);
      double r = 0, g = 0, b = 0, a = 0;
      for (int64_t sy = y0; sy < y1; ++sy)
        for (int64_t sx = x0; sx < x1; ++sx) {
          const uint8_t* p = src.row(sy) + sx * 4;
          r += p[0] * p[3], g += p[1] * p[3], b += p[2] * p[3], a += p[3];
        }
      uint8_t* o = out.row(y) + static_cast<size_t>(x) * 4;
      const double n = static_cast<double>((y1 - y0) * (x1 - x0));
      o[0] = a > 0 ? static_cast<uint8_t>(std::lround(r / a)) : 0;
      o[1] = a > 0 ? static_cast<uint8_t>(std::lround(g / a)) : 0;
      o[2] = a > 0 ? static_cast<uint8_t>(std::lround(b / a)) : 0;
      o[3] = static_cast<uint8_t>(std::lround(a / n));
    }
  }
  return out;
}

void drawImage(ImageObject& img, ImVec2 at) {
  const std::shared_ptr<const glimm::Image>& px = img.Pixels();
  const Size s = img.ImageSize();
  const ImVec2 k = state().fbScale();
  const int w = static_cast<int>(std::lround(s.w * k.x)), h = static_cast<int>(std::lround(s.h * k.y));
  if (!px || !px->pixels.data() || w <= 0 || h <= 0) return;
  auto it = state().textures.find(&img);
  Texture* t = it != state().textures.end() && it->second.w == w && it->second.h == h ? &it->second : nullptr;
  if (!t) {
    glimm::Image scaled = resample(*px, w, h);
    t = &upload(&img, scaled);
    t->scaled = std::move(scaled);
  }
  t->pixels = &t->scaled;
  t->used = true;
  const Position off = img.ImageOffset();
  image(*t, {at.x + off.x, at.y + off.y});
}

void drawRaster(Raster& r, ImVec2 at) {
  const ImVec2 k = state().fbScale();
  const int64_t w = std::lround(r.size().w * k.x), h = std::lround(r.size().h * k.y);
  Texture* t = nullptr;
  if (r.update(w, h)) {
    const glimm::Image& f = r.frame();
    if (!f.pixels.data()) {
      state().textures.erase(&r);
      return;
    }
    t = &upload(&r, f);
  } else {
    auto it = state().textures.find(&r);
    if (it == state().textures.end()) return;
    t = &it->second;
  }
  t->pixels = &r.frame();
  t->used = true;
  image(*t, at);
}

void drawText(const std::string& text, theme::Face face, float px, ImVec2 at, const ImVec4& clip) {
  ImFont* f = state().font(face, px);
  const std::string shown = DisplayText(text);
  ImGui::GetBackgroundDrawList()->AddText(f, px, {std::round(at.x), std::round(at.y)}, kText, shown.data(),
                                          shown.data() + shown.size(), 0, &clip);
}

void drawRichText(const RichText& t, ImVec2 at, const ImVec4& clip) {
  float y = at.y + theme::padding();
  for (const RichText::Block& b : t.Blocks()) {
    const float px = RichText::BlockTextSize(b);
    float x = at.x + theme::padding();
    for (const RichText::Span& sp : b.spans) {
      const theme::Face face = sp.bold || b.headingLevel > 0 ? theme::Face::Bold : theme::Face::Regular;
      drawText(sp.text, face, px, {x, y}, clip);
      x += theme::measureText(sp.text, face, px).w;
    }
    y += RichText::BlockSize(b).h + theme::padding();
  }
}

void drawKeyList(const KeyList& kl, ImVec2 at, const ImVec4& clip) {
  ImGui::GetBackgroundDrawList()->AddRectFilled({clip.x, clip.y}, {clip.z, clip.w}, kPanel);
  for (const KeyList::Line& l : kl.Lines(kl.size()))
    drawText(l.text, l.bold ? theme::Face::Bold : theme::Face::Regular, theme::textSize(),
             {at.x + l.at.x, at.y + l.at.y}, clip);
}

void draw(const std::shared_ptr<CanvasObject>& o, ImVec2 origin) {
  if (!o || !o->Visible()) return;
  const ImVec2 at{origin.x + o->position().x, origin.y + o->position().y};
  const Size sz = o->size();
  const ImVec4 clip{at.x, at.y, at.x + sz.w, at.y + sz.h};
  if (auto* b = dynamic_cast<Border*>(o.get())) {
    draw(b->Center(), at);
    draw(b->Bottom(), at);
  } else if (auto* h = dynamic_cast<HBox*>(o.get())) {
    for (const auto& c : h->Objects()) draw(c, at);
  } else if (auto* l = dynamic_cast<Label*>(o.get())) {
    const theme::Face face = l->Monospace() ? theme::Face::Monospace : theme::Face::Regular;
    const Size ts = theme::measureText(l->Text(), face, theme::textSize());
    const std::vector<std::string> lines = l->Lines(sz.w);
    // One line sits in the middle; wrapped lines run down from the top.
    float y = lines.size() == 1 ? at.y + (sz.h - ts.h) / 2 : at.y + theme::padding();
    for (const std::string& line : lines) {
      drawText(line, face, theme::textSize(), {at.x + theme::padding(), y}, clip);
      y += ts.h;
    }
  } else if (auto* kl = dynamic_cast<KeyList*>(o.get())) {
    drawKeyList(*kl, at, clip);
  } else if (auto* t = dynamic_cast<RichText*>(o.get())) {
    drawRichText(*t, at, clip);
  } else if (auto* i = dynamic_cast<ImageObject*>(o.get())) {
    drawImage(*i, at);
  } else if (auto* w = dynamic_cast<Widget*>(o.get())) {
    state().placed.push_back({o, w, at, {at.x + sz.w, at.y + sz.h}});
    for (CanvasObject* c : w->renderer()->Objects()) {
      if (!c || !c->Visible()) continue;
      const ImVec2 cat{at.x + c->position().x, at.y + c->position().y};
      if (auto* r = dynamic_cast<Raster*>(c)) drawRaster(*r, cat);
    }
  } else if (auto* r = dynamic_cast<Raster*>(o.get())) {
    drawRaster(*r, at);
  }
}

}  // namespace

State& state() { return g_state; }

ImVec2 State::fbScale() const { return ImGui::GetIO().DisplayFramebufferScale; }

void drawContent() {
  State& s = state();
  s.placed.clear();
  const std::shared_ptr<CanvasObject>& c = s.window->Content();
  if (!c) return;
  const ImVec2 d = ImGui::GetIO().DisplaySize;
  c->Move({0, 0});
  c->Resize({d.x, d.y});
  draw(c, {0, 0});
  if (const auto& o = s.window->Overlay(); o && o->Visible()) {
    const Size m = o->SizeWithin({d.x, d.y});
    const ImVec2 k = s.fbScale();
    // In whole device pixels, so text and panel edges stay sharp.
    o->Move({std::round((d.x - m.w) / 2 * k.x) / k.x, std::round((d.y - m.h) / 2 * k.y) / k.y});
    o->Resize(m);
    draw(o, {0, 0});
  }
  // The hovered widget may have left the window with its content.
  if (auto h = s.hovered.lock()) {
    bool present = false;
    for (const Placed& p : s.placed) present |= p.object.lock() == h;
    if (!present) s.hovered.reset();
  }
}

// The bar's track: the status bar's width less padding, a third of its height,
// centred in it, in whole device pixels.
ImVec4 progressTrack() {
  const ImVec2 d = ImGui::GetIO().DisplaySize, k = state().fbScale();
  const float barH = theme::statusBarHeight(), h = std::round(barH / 3 * k.y) / k.y;
  const float x0 = std::round(theme::padding() * 2 * k.x) / k.x;
  const float x1 = std::round((d.x - theme::padding() * 2) * k.x) / k.x;
  const float y0 = std::round((d.y - barH + (barH - h) / 2) * k.y) / k.y;
  return {x0, y0, std::max(x0, x1), y0 + h};
}

float progressWidth(float fraction) {
  const ImVec4 t = progressTrack();
  const float k = state().fbScale().x;
  return std::floor((t.z - t.x) * k * std::clamp(fraction, 0.f, 1.f)) / k;
}

void drawProgress(float fraction) {
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  const ImVec2 d = ImGui::GetIO().DisplaySize;
  // It covers the status line: the line speaks of the image still shown,
  // the bar of the one coming.
  dl->AddRectFilled({0, d.y - theme::statusBarHeight()}, d, kWindowBg);
  const ImVec4 t = progressTrack();
  dl->AddRectFilled({t.x, t.y}, {t.z, t.w}, kProgressTrack);
  const float w = progressWidth(fraction);
  if (w > 0) dl->AddRectFilled({t.x, t.y}, {t.x + w, t.w}, kProgressFill);
}

void sendStale() {
  for (auto& [key, t] : state().textures) {
    if (!t.stale || !t.used || !t.pixels) continue;
    send(t, *t.pixels, true);
    t.stale = false;
  }
}

void releaseTextures(bool all) {
  auto& ts = state().textures;
  for (auto it = ts.begin(); it != ts.end();) {
    if (all || !it->second.used) {
      glDeleteTextures(1, &it->second.id);
      it = ts.erase(it);
    } else {
      it->second.used = false;
      ++it;
    }
  }
}

}  // namespace tk::backend
