// Fonts found through fontconfig: DejaVu Sans for text (bold for headings and
// strong text) and DejaVu Sans Mono for monospace labels; ImGui's own font
// stands in for any that cannot be found. Faces for glyphs these lack are
// merged in later (glyphs.cpp) by building the atlas again with addFonts.
#include <fontconfig/fontconfig.h>
#include <imgui.h>

#include <unistd.h>
#include <cfloat>
#include <cmath>

#include "toolkit/backend/backend.h"
#include "toolkit/text.h"

namespace tk::backend {
namespace {

std::string findFont(const char* pattern) {
  std::string path;
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
  if (!pat) return path;
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  if (FcPattern* match = FcFontMatch(nullptr, pat, &res)) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) path = reinterpret_cast<const char*>(file);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pat);
  return path;
}

// Body text shows file names and messages: Latin, Greek and Cyrillic,
// general punctuation (the ellipsis) and the replacement character. The other
// faces only show fixed texts, so they keep the atlas (and start-up) small.
const ImWchar kWideRanges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x052F, 0x1E00, 0x1EFF,
                               0x2000, 0x206F, 0x2190, 0x21FF, 0xFFFD, 0xFFFD, 0};
const ImWchar kLatinRanges[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0xFFFD, 0xFFFD, 0};

}  // namespace

ImFont* State::font(theme::Face face, float px) const {
  auto f = fonts.find(face);
  if (f == fonts.end() || f->second.empty()) return ImGui::GetFont();
  auto it = f->second.find(px);
  return it != f->second.end() ? it->second : f->second.begin()->second;
}

void addFonts(ImFontAtlas& atlas) {
  State& s = state();
  std::set<float> sizes{theme::textSize()};
  for (int l = 1; l <= 6; ++l) sizes.insert(theme::headingSize(l));  // bold only
  s.fonts.clear();
  ImFont* fallback = nullptr;
  for (const auto& [face, path] : s.facePaths) {
    for (float px : sizes) {
      if (face != theme::Face::Bold && px != theme::textSize()) continue;  // only bold comes in heading sizes
      ImFont* f = nullptr;
      if (!path.empty()) {
        ImFontConfig cfg;
        cfg.OversampleH = 1;
        cfg.PixelSnapH = true;
        const ImWchar* ranges = face == theme::Face::Regular ? kWideRanges : kLatinRanges;
        f = atlas.AddFontFromFileTTF(path.c_str(), px, &cfg, ranges);
      }
      if (!f) {
        if (!fallback) fallback = atlas.AddFontDefault();
        f = fallback;
      }
      // Text of any script is drawn at the text size: the glyphs found for
      // it in other faces join those fonts.
      if (px == theme::textSize() && f != fallback) {
        for (const FallbackFace& fb : s.fallbacks) {
          ImFontConfig cfg;
          cfg.OversampleH = 1;
          cfg.PixelSnapH = true;
          cfg.MergeMode = true;
          cfg.FontNo = fb.index;
          atlas.AddFontFromFileTTF(fb.file.c_str(), px, &cfg, fb.ranges.data());
        }
      }
      s.fonts[face][px] = f;
    }
  }
}

void loadFonts(ImFontAtlas& atlas) {
  State& s = state();
  struct Want {
    theme::Face face;
    const char* pattern;
  };
  const Want wants[] = {{theme::Face::Regular, "DejaVu Sans:style=Book"},
                        {theme::Face::Bold, "DejaVu Sans:style=Bold"},
                        {theme::Face::Monospace, "DejaVu Sans Mono:style=Book"}};
  FcInit();
  for (const Want& w : wants) {
    std::string path = findFont(w.pattern);
    if (!path.empty() && access(path.c_str(), R_OK) != 0) path.clear();
    s.facePaths[w.face] = path;
  }
  addFonts(atlas);
  // Rasterised here too, off the thread that creates the window, so the
  // glyphs it holds are known before the first frame.
  unsigned char* pixels;
  int w, h;
  atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
  atlas.ClearInputData();  // the font files' contents: not needed once built
}

void useFonts() {
  ImGui::GetIO().FontDefault = state().font(theme::Face::Regular, theme::textSize());
  theme::setMeasure([](const std::string& text, theme::Face face, float px) {
    ImFont* f = state().font(face, px);
    const std::string shown = DisplayText(text);
    ImVec2 v = f->CalcTextSizeA(px, FLT_MAX, 0, shown.data(), shown.data() + shown.size());
    return Size{std::ceil(v.x), std::ceil(v.y)};
  });
}

}  // namespace tk::backend
