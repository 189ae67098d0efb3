/*
 * Lays out the stock objects from measured text: labels break at parts and words, the key list
 * sets itself in one column or two balanced ones, pictures scale to fit, and the containers place
 * their children. Every size comes from theme::measureText, the padding and the scale, so it
 * follows whatever measure the backend installs. Containers ask their children for MinSize,
 * NaturalWidth and HeightFor, then Move and Resize them; KeyList reuses a wrapping Label to break
 * its entry texts.
 */
#include "toolkit/widgets.h"

#include <algorithm>

#include "toolkit/theme.h"

namespace tk {

Label::Label(std::string text) : text_(std::move(text)) {}

void Label::SetText(std::string text) { text_ = std::move(text); }

namespace {

// The text cut after each place a line may end: after ", ", " | " and "; "
// (parts), or, within a part, after each space (words).
std::vector<std::string> pieces(const std::string& text, bool words) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A part ends only where the separator is followed by a space, and that space stays with the
    // part.
    const bool part = i + 1 < text.size() && text[i + 1] == ' ' && (text[i] == ',' || text[i] == '|' || text[i] == ';');
    if (part || (words && text[i] == ' ')) {
      const size_t end = part ? i + 2 : i + 1;
      out.push_back(text.substr(from, end - from));
      from = end;
      // Skips the separator's space; for "a, b c" parts give "a, " and "b c", and words give "a,
      // ", "b " and "c".
      i = end - 1;
    }
  }
  // Whatever follows the last break becomes the final piece.
  if (from < text.size()) out.push_back(text.substr(from));
  return out;
}

// Trailing spaces left by a break are not measured, so a line ending in ", " is no wider than its
// text.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

std::vector<std::string> Label::Lines(float width) const {
  const theme::Face face = monospace_ ? theme::Face::Monospace : theme::Face::Regular;
  const auto fits = [&](const std::string& s) {
    // A line fits when its text plus a padding on each side is within the width.
    return theme::measureText(trimmed(s), face, theme::textSize()).w + 2 * theme::padding() <= width;
  };
  // A label that does not wrap, or whose whole text fits, keeps its text untrimmed on one line.
  if (!wrap_ || fits(text_)) return {text_};
  // Whole parts while they fit; a part too long for a line of its own goes
  // word by word.
  std::vector<std::string> lines{""};
  for (const std::string& part : pieces(text_, false)) {
    if (fits(lines.back() + part)) {
      lines.back() += part;
      continue;
    }
    // A part that does not fit the current line starts a new one, unless that line is still empty.
    if (!lines.back().empty()) lines.push_back("");
    // A part that fits a line is placed whole; only a longer part is broken into words.
    for (const std::string& word : fits(part) ? std::vector<std::string>{part} : pieces(part, true)) {
      // A word that fits no line still takes a line of its own, uncut.
      if (!lines.back().empty() && !fits(lines.back() + word)) lines.push_back("");
      lines.back() += word;
    }
  }
  for (std::string& l : lines) l = trimmed(l);
  return lines;
}

Size Label::MinSize() const {
  const theme::Face face = monospace_ ? theme::Face::Monospace : theme::Face::Regular;
  Size s = theme::measureText(text_, face, theme::textSize());
  if (wrap_) {
    // A wrapping label can narrow to one word per line, so its minimum width is its widest word's.
    s.w = 0;
    for (const std::string& word : pieces(text_, true))
      s.w = std::max(s.w, theme::measureText(trimmed(word), face, theme::textSize()).w);
  }
  return {s.w + 2 * theme::padding(), s.h + 2 * theme::padding()};
}

float Label::NaturalWidth() const {
  const theme::Face face = monospace_ ? theme::Face::Monospace : theme::Face::Regular;
  return theme::measureText(text_, face, theme::textSize()).w + 2 * theme::padding();
}

float Label::HeightFor(float width) const {
  // The line height comes from measuring the whole text, and each wrapped line adds one.
  const float line =
      theme::measureText(text_, monospace_ ? theme::Face::Monospace : theme::Face::Regular, theme::textSize()).h;
  return static_cast<float>(Lines(width).size()) * line + 2 * theme::padding();
}

ImageObject::ImageObject(std::shared_ptr<const glimm::Image> pixels) : pixels_(std::move(pixels)) {}

// The minimum is kept in units and scaled here, so it follows the content scale.
Size ImageObject::MinSize() const { return {min_.w * theme::scale(), min_.h * theme::scale()}; }

Size ImageObject::ImageSize() const {
  // No pixels or no area yields a zero size, which draws nothing.
  if (!pixels_ || !pixels_->pixels.data() || size().w <= 0 || size().h <= 0) return {};
  const auto w = static_cast<float>(pixels_->width), h = static_cast<float>(pixels_->height);
  // The smaller ratio keeps the whole picture inside; a 200x100 image in a 100x100 area takes k =
  // 0.5, giving 100x50 at offset (0, 25).
  const float k = std::min(size().w / w, size().h / h);
  return {w * k, h * k};
}

Position ImageObject::ImageOffset() const {
  const Size s = ImageSize();
  return {(size().w - s.w) / 2, (size().h - s.h) / 2};
}

// Lines half a padding apart, so a long list still fits in one column.
float KeyList::LineHeight() { return theme::textSize() + theme::padding() / 2; }
float KeyList::Margin() { return 4 * theme::padding(); }

float KeyList::TextColumn() const {
  // The widest bold key sets where every text starts, so all texts line up.
  float keys = 0;
  for (const Section& s : sections_)
    for (const Entry& e : s.entries)
      keys = std::max(keys, theme::measureText(e.key, theme::Face::Bold, theme::textSize()).w);
  return Margin() + keys + Margin();
}

Size KeyList::MinSize() const {
  const float col = TextColumn();
  float w = 0;
  size_t lines = 0;
  for (const Section& s : sections_) {
    // A title starts at the margin and may run past the text column; only the part beyond the
    // column start widens the panel.
    w = std::max(w, theme::measureText(s.title, theme::Face::Bold, theme::textSize()).w - (col - Margin()));
    for (const Entry& e : s.entries)
      w = std::max(w, theme::measureText(e.text, theme::Face::Regular, theme::textSize()).w);
    // One line for the title plus one per entry.
    lines += 1 + s.entries.size();
  }
  const float gaps = sections_.empty() ? 0 : static_cast<float>(sections_.size() - 1) * theme::padding();
  return {col + w + Margin(), 2 * Margin() + static_cast<float>(lines) * LineHeight() + gaps};
}

Size KeyList::SizeWithin(Size room) const {
  const Size one = MinSize();
  // One column is kept while it leaves two status bar heights of the window free; otherwise two
  // columns, at most twice the one-column width and no wider than the window less its margins.
  if (one.h <= room.h - 2 * theme::statusBarHeight()) return one;
  return arrange(std::min(2 * one.w, room.w - 2 * Margin()), 2).size;
}

// Whichever way a panel of that size came about, its lines fit it.
std::vector<KeyList::Line> KeyList::Lines(Size size) const { return arrange(size.w, size == MinSize() ? 1 : 2).lines; }

KeyList::Arranged KeyList::arrange(float width, int columns) const {
  const float line = LineHeight(), margin = Margin(), keys = TextColumn() - margin;
  const Size one = MinSize();
  if (columns == 1) {
    // One column always takes its minimum size, whatever width is given.
    Arranged a{{}, one};
    float y = margin;
    for (const Section& s : sections_) {
      a.lines.push_back({{margin, y}, s.title, true});
      y += line;
      for (const Entry& e : s.entries) {
        a.lines.push_back({{margin, y}, e.key, true});
        a.lines.push_back({{keys + margin, y}, e.text, false});
        y += line;
      }
      y += theme::padding();
    }
    return a;
  }
  // Two columns: each entry is a block of its wrapped text's lines (a title
  // joins its section's first entry), and the blocks are cut where the two
  // columns come closest to equal.
  const float column = (width - 3 * margin) / 2;
  Label wrapper("");
  wrapper.SetWrap(true);
  struct Block {
    std::vector<Line> lines;  // relative to the block's top-left
    float height = 0;
    bool titled = false;  // opens a section
  };
  std::vector<Block> blocks;
  for (const Section& s : sections_) {
    for (size_t i = 0; i < s.entries.size(); ++i) {
      Block b;
      if (i == 0) {
        b.lines.push_back({{0, 0}, s.title, true});
        b.height = line;
        b.titled = true;
      }
      b.lines.push_back({{0, b.height}, s.entries[i].key, true});
      wrapper.SetText(s.entries[i].text);
      // Label::Lines subtracts two paddings when it tests a fit, so adding them back gives the
      // text exactly the column's width less the key column.
      for (const std::string& l : wrapper.Lines(column - keys + 2 * theme::padding())) {
        b.lines.push_back({{keys, b.height}, l, false});
        b.height += line;
      }
      blocks.push_back(std::move(b));
    }
  }
  float total = 0;
  for (const Block& b : blocks) total += b.height;
  size_t cut = 0;
  float first = 0;
  while (cut < blocks.size() && first + blocks[cut].height / 2 < total / 2) first += blocks[cut++].height;
  Arranged a;
  float ys[2] = {margin, margin};
  for (size_t i = 0; i < blocks.size(); ++i) {
    const int c = i < cut ? 0 : 1;
    // Sections are parted as in one column, but not at a column's top.
    if (blocks[i].titled && ys[c] > margin) ys[c] += theme::padding();
    const float x = margin + static_cast<float>(c) * (column + margin);
    for (const Line& l : blocks[i].lines) a.lines.push_back({{x + l.at.x, ys[c] + l.at.y}, l.text, l.bold});
    ys[c] += blocks[i].height;
  }
  // The taller column sets the panel's height, plus a bottom margin.
  a.size = {width, std::max(ys[0], ys[1]) + margin};
  return a;
}

HBox::HBox(std::vector<std::shared_ptr<CanvasObject>> objects) : objects_(std::move(objects)) {}

// A row of controls is never lower than the theme's bar height, so the
// status bar keeps one height whatever it holds.
Size HBox::MinSize() const {
  // Starting from the bar height keeps a row of short controls at that height.
  Size m{0, theme::statusBarHeight()};
  int n = 0;
  for (const auto& o : objects_) {
    // Null and hidden objects take no room and no padding.
    if (!o || !o->Visible()) continue;
    const Size s = o->MinSize();
    m.w += s.w;
    m.h = std::max(m.h, s.h);
    ++n;
  }
  if (n > 1) m.w += (n - 1) * theme::padding();
  return m;
}

bool HBox::stacked(float width) const {
  // Only a wrapping row stacks; it does so when the natural widths plus paddings exceed the width.
  if (!wrap_) return false;
  float natural = 0;
  int n = 0;
  for (const auto& o : objects_) {
    if (!o || !o->Visible()) continue;
    natural += o->NaturalWidth();
    ++n;
  }
  if (n > 1) natural += (n - 1) * theme::padding();
  return natural > width;
}

float HBox::HeightFor(float width) const {
  if (!stacked(width)) return MinSize().h;
  float h = 0;
  for (const auto& o : objects_)
    if (o && o->Visible()) h += o->HeightFor(width);
  // A stacked row is never lower than the bar height either.
  return std::max(h, theme::statusBarHeight());
}

void HBox::Resize(Size s) {
  CanvasObject::Resize(s);
  // Stacked objects each span the full width at the height they need there.
  if (stacked(s.w)) {
    float y = 0;
    for (const auto& o : objects_) {
      if (!o || !o->Visible()) continue;
      const float h = o->HeightFor(s.w);
      o->Move({0, y});
      o->Resize({s.w, h});
      y += h;
    }
    return;
  }
  // Side by side: each at its width on one line, the stretched one taking
  // what is left.
  const auto width = [this](const CanvasObject& o) { return wrap_ ? o.NaturalWidth() : o.MinSize().w; };
  float used = 0;
  int n = 0;
  for (const auto& o : objects_) {
    if (!o || !o->Visible()) continue;
    used += width(*o);
    ++n;
  }
  if (n > 1) used += (n - 1) * theme::padding();
  // The spare width is never negative, so nothing shrinks when the row is too narrow.
  const float spare = std::max(0.f, s.w - used);
  float x = 0;
  for (const auto& o : objects_) {
    if (!o || !o->Visible()) continue;
    // stretch_ is matched by pointer, so it stretches only when it is one of this row's objects.
    const float w = o == stretch_ ? width(*o) + spare : width(*o);
    o->Move({x, 0});
    o->Resize({w, s.h});
    x += w + theme::padding();
  }
}

Border::Border(std::shared_ptr<CanvasObject> bottom, std::shared_ptr<CanvasObject> center)
    : bottom_(std::move(bottom)), center_(std::move(center)) {}

Size Border::MinSize() const {
  Size b = bottom_ && bottom_->Visible() ? bottom_->MinSize() : Size{};
  Size c = center_ && center_->Visible() ? center_->MinSize() : Size{};
  // The bottom and centre are stacked, so their heights add and the wider one sets the width.
  return {std::max(b.w, c.w), b.h + c.h};
}

void Border::Resize(Size s) {
  CanvasObject::Resize(s);
  float bh = 0;
  if (bottom_ && bottom_->Visible()) {
    // The bottom is capped at the border's height, so the centre's height is never negative; in
    // 800x600 with a 36-pixel bar, the bar sits at y = 564 and the centre is 800x564.
    bh = std::min(bottom_->HeightFor(s.w), s.h);
    bottom_->Move({0, s.h - bh});
    bottom_->Resize({s.w, bh});
  }
  if (center_ && center_->Visible()) {
    center_->Move({0, 0});
    center_->Resize({s.w, s.h - bh});
  }
}

}  // namespace tk
