// Text in any script: before each frame, the text it will show is looked
// through, and code points that the loaded faces lack are looked up with
// fontconfig. Faces that have them join the text fonts, and the atlas is
// built again and uploaded between frames, never during one. Nothing of this
// runs while all text is covered by the base faces, so start-up does not
// scan the installed fonts.
#include <backends/imgui_impl_opengl3.h>
#include <fontconfig/fontconfig.h>
#include <imgui.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "toolkit/backend/backend.h"
#include "toolkit/text.h"

namespace tk::backend {
namespace {

// Fontconfig's faces in order of preference for sans-serif text, read once,
// at the first glyph that the base faces lack.
FcFontSet* facesByPreference() {
  static FcFontSet* set = [] {
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    if (!pat) return static_cast<FcFontSet*>(nullptr);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcFontSet* fs = FcFontSort(nullptr, pat, FcTrue, nullptr, &res);
    FcPatternDestroy(pat);
    return fs;
  }();
  return set;
}

// Whether ImGui can draw from the face: outline formats only, no colour
// bitmaps (their glyphs would come out empty).
bool usable(FcPattern* p) {
  FcChar8* format = nullptr;
  if (FcPatternGetString(p, FC_FONTFORMAT, 0, &format) != FcResultMatch) return false;
  const char* f = reinterpret_cast<const char*>(format);
  if (std::strcmp(f, "TrueType") != 0 && std::strcmp(f, "CFF") != 0) return false;
  FcBool color = FcFalse;
  if (FcPatternGetBool(p, FC_COLOR, 0, &color) == FcResultMatch && color) return false;
  return true;
}

// The first usable face that has cp, as (file, index); file "" for none.
std::pair<std::string, int> faceFor(char32_t cp) {
  FcFontSet* fs = facesByPreference();
  for (int i = 0; fs && i < fs->nfont; ++i) {
    FcPattern* p = fs->fonts[i];
    FcCharSet* cs = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) != FcResultMatch || !FcCharSetHasChar(cs, cp)) continue;
    if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch || !usable(p)) continue;
    FcPatternGetInteger(p, FC_INDEX, 0, &index);
    if (::access(reinterpret_cast<const char*>(file), R_OK) != 0) continue;
    return {reinterpret_cast<const char*>(file), index};
  }
  return {"", 0};
}

void addRange(FallbackFace& f, char32_t cp) {
  if (!f.ranges.empty()) f.ranges.pop_back();  // the terminator
  f.ranges.push_back(static_cast<ImWchar>(cp));
  f.ranges.push_back(static_cast<ImWchar>(cp));
  f.ranges.push_back(0);
}

// Builds the atlas again from addFonts; the texture is replaced when the
// renderer already has one (before the first frame it makes its own).
bool rebuildAtlas() {
  ImGuiIO& io = ImGui::GetIO();
  const bool uploaded = io.Fonts->TexID != 0;
  io.Fonts->Clear();
  addFonts(*io.Fonts);
  if (!io.Fonts->Build()) return false;
  useFonts();  // the old fonts are gone
  if (uploaded) {
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
  }
  return true;
}

// Finds faces for the wanted glyphs and adds them to the atlas.
void findWanted() {
  State& s = state();
  const std::vector<FallbackFace> before = s.fallbacks;
  std::vector<char32_t> added;
  for (char32_t cp : s.glyphsWanted) {
    const auto found = faceFor(cp);
    const std::string& file = found.first;
    const int index = found.second;
    if (file.empty()) {
      s.glyphsNowhere.insert(cp);
      continue;
    }
    auto it = std::find_if(s.fallbacks.begin(), s.fallbacks.end(),
                           [&](const FallbackFace& f) { return f.file == file && f.index == index; });
    if (it == s.fallbacks.end()) it = s.fallbacks.insert(s.fallbacks.end(), FallbackFace{file, index, {}});
    addRange(*it, cp);
    added.push_back(cp);
  }
  s.glyphsWanted.clear();
  if (added.empty() || rebuildAtlas()) return;
  // A face that ImGui cannot read: its glyphs stay replacement marks.
  s.fallbacks = before;
  s.glyphsNowhere.insert(added.begin(), added.end());
  rebuildAtlas();
}

void needTree(const std::shared_ptr<CanvasObject>& o) {
  if (!o || !o->Visible()) return;
  if (auto* b = dynamic_cast<Border*>(o.get())) {
    needTree(b->Center());
    needTree(b->Bottom());
  } else if (auto* h = dynamic_cast<HBox*>(o.get())) {
    for (const auto& c : h->Objects()) needTree(c);
  } else if (auto* l = dynamic_cast<Label*>(o.get())) {
    needGlyphs(DisplayText(l->Text()), l->Monospace() ? theme::Face::Monospace : theme::Face::Regular);
  } else if (auto* t = dynamic_cast<RichText*>(o.get())) {
    for (const RichText::Block& b : t->Blocks())
      for (const RichText::Span& sp : b.spans)
        needGlyphs(DisplayText(sp.text), sp.bold || b.headingLevel > 0 ? theme::Face::Bold : theme::Face::Regular);
  }
}

void needDialog(const Dialog& d) {
  State& s = state();
  needGlyphs(DisplayText(d.Title()), theme::Face::Regular);
  if (auto* m = dynamic_cast<const MessageDialog*>(&d)) {
    needGlyphs(DisplayText(m->Message(), Lines::Many), theme::Face::Regular);
    needGlyphs(DisplayText(m->ButtonText()), theme::Face::Regular);
  } else if (auto* f = dynamic_cast<const FileOpenDialog*>(&d)) {
    for (const Place& p : f->Places()) needGlyphs(DisplayText(p.label), theme::Face::Regular);
    needGlyphs(DisplayText(f->Folder()), theme::Face::Regular);
    needGlyphs(DisplayText(f->PathText()), theme::Face::Regular);
    needGlyphs(DisplayText(f->Notice()), theme::Face::Regular);
    // The names of a listing are looked through once.
    auto [it, fresh] = s.listingsChecked.try_emplace(&d, f->Listing());
    if (fresh || it->second != f->Listing()) {
      it->second = f->Listing();
      for (const FileEntry& e : f->Entries()) needGlyphs(e.label, theme::Face::Regular);
    }
  }
}

}  // namespace

void needGlyphs(const std::string& shown, theme::Face face) {
  State& s = state();
  std::string_view rest = shown;
  while (!rest.empty()) {
    char32_t cp = 0;
    const size_t n = std::max<size_t>(1, DecodeUtf8(rest, cp));
    rest.remove_prefix(n);
    // ASCII is in every base face; the atlas holds only the first plane.
    if (cp < 0x80 || cp > 0xFFFF) continue;
    if (!s.glyphsChecked.insert(static_cast<uint64_t>(face) << 32 | cp).second) continue;
    if (!s.font(face, theme::textSize())->FindGlyphNoFallback(static_cast<ImWchar>(cp)) && !s.glyphsNowhere.count(cp))
      s.glyphsWanted.insert(cp);
  }
}

void coverText(const Window& win) {
  State& s = state();
  needTree(win.Content());
  // Dialogs closed since the last frame leave their entry behind.
  std::erase_if(s.listingsChecked, [&](const auto& kv) {
    const auto& ds = win.Dialogs();
    return std::none_of(ds.begin(), ds.end(), [&](const auto& d) { return d.get() == kv.first; });
  });
  for (const auto& d : win.Dialogs()) needDialog(*d);
  if (!s.glyphsWanted.empty()) findWanted();
}

}  // namespace tk::backend
