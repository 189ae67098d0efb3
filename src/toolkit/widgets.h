#pragma once
// The stock canvas objects: a line of text, Markdown text, a picture, and the
// two containers the window is built from. They only hold state and lay
// themselves out; the backend draws them.
#include <memory>
#include <string>
#include <vector>

#include "toolkit/canvas.h"

namespace tk {

// One line of text, optionally in the monospace face.
class Label : public CanvasObject {
 public:
  explicit Label(std::string text);
  void SetText(std::string text);  // the next frame draws the new text
  const std::string& Text() const { return text_; }
  void SetMonospace(bool on) { monospace_ = on; }
  bool Monospace() const { return monospace_; }
  // A wrapping label breaks its text into lines that fit its width, where a
  // part ends: after ", ", " | " or "; ", else between words; a word wider
  // than the label is never cut. Its minimum width is its widest word's.
  void SetWrap(bool on) { wrap_ = on; }
  bool Wrap() const { return wrap_; }
  // The text as drawn at `width`: one line unless the label wraps.
  std::vector<std::string> Lines(float width) const;
  Size MinSize() const override;
  float HeightFor(float width) const override;
  float NaturalWidth() const override;

 private:
  std::string text_;
  bool monospace_ = false;
  bool wrap_ = false;
};

// Markdown text: headings, bold spans and paragraphs.
class RichText : public CanvasObject {
 public:
  struct Span {
    std::string text;
    bool bold = false;
  };
  struct Block {
    int headingLevel = 0;  // 0 = paragraph
    std::vector<Span> spans;
  };

  static std::shared_ptr<RichText> FromMarkdown(const std::string& md);
  const std::string& Markdown() const { return markdown_; }
  const std::vector<Block>& Blocks() const { return blocks_; }
  Size MinSize() const override;

  // A block's text height in pixels, and its size set on one line.
  static float BlockTextSize(const Block& b);
  static Size BlockSize(const Block& b);

 private:
  std::string markdown_;
  std::vector<Block> blocks_;
};

// A list of keys and what they do, under section titles: a title line, then
// one line per entry with the key in bold and its text beside it, the texts
// of a section aligned. Drawn on an opaque panel. A list too tall for the
// window it is laid over goes into two columns, its texts wrapped.
class KeyList : public CanvasObject {
 public:
  struct Entry {
    std::string key, text;
  };
  struct Section {
    std::string title;
    std::vector<Entry> entries;
  };
  // One line of text as drawn, relative to the panel's corner.
  struct Line {
    Position at;
    std::string text;
    bool bold = false;
  };
  explicit KeyList(std::vector<Section> sections) : sections_(std::move(sections)) {}
  const std::vector<Section>& Sections() const { return sections_; }
  Size MinSize() const override;  // one column
  // One column while it stays clear of the status bar of a window of
  // `room`, else two columns as wide as the window allows.
  Size SizeWithin(Size room) const override;
  // The lines as drawn on a panel of the size SizeWithin gave.
  std::vector<Line> Lines(Size size) const;
  // The layout: the height of one line, the margin inside the panel's edges
  // (a padding parts the sections), and where the texts start from the
  // panel's left edge.
  static float LineHeight();
  static float Margin();
  float TextColumn() const;

 private:
  struct Arranged {
    std::vector<Line> lines;
    Size size;
  };
  Arranged arrange(float width, int columns) const;
  std::vector<Section> sections_;
};

// A picture, drawn as large as fits while keeping its aspect ratio, centred
// in its area.
class ImageObject : public CanvasObject {
 public:
  explicit ImageObject(std::shared_ptr<const glimm::Image> pixels);
  void SetMinSize(Size s) { min_ = s; }  // in units: scaled with the theme
  Size MinSize() const override;

  // The pixels (null or empty draws nothing).
  const std::shared_ptr<const glimm::Image>& Pixels() const { return pixels_; }
  // Where the picture lands inside the object's area, relative to its corner.
  Position ImageOffset() const;
  Size ImageSize() const;

 private:
  std::shared_ptr<const glimm::Image> pixels_;
  Size min_;
};

// Containers place their children relative to their own top-left corner.

// Objects laid out left to right at their minimum widths, spaced by the
// theme's padding, each as tall as the box. Its minimum height is at least
// the theme's bar height (36 pixels at scale 1), which makes it a status bar.
// One object may be set to stretch: it takes the width the others leave, so
// those after it sit at the right end.
class HBox : public CanvasObject {
 public:
  explicit HBox(std::vector<std::shared_ptr<CanvasObject>> objects);
  const std::vector<std::shared_ptr<CanvasObject>>& Objects() const { return objects_; }
  void SetStretch(std::shared_ptr<CanvasObject> o) { stretch_ = std::move(o); }
  // A wrapping row whose objects do not fit side by side on one line stacks
  // them, each across the full width at the height it needs there.
  void SetWrap(bool on) { wrap_ = on; }
  Size MinSize() const override;
  float HeightFor(float width) const override;
  void Resize(Size s) override;

 private:
  bool stacked(float width) const;
  std::vector<std::shared_ptr<CanvasObject>> objects_;
  std::shared_ptr<CanvasObject> stretch_;
  bool wrap_ = false;
};

// The bottom object spans the full width at the height it needs there; the
// centre fills the rest. Either may be null.
class Border : public CanvasObject {
 public:
  Border(std::shared_ptr<CanvasObject> bottom, std::shared_ptr<CanvasObject> center);
  const std::shared_ptr<CanvasObject>& Bottom() const { return bottom_; }
  const std::shared_ptr<CanvasObject>& Center() const { return center_; }
  Size MinSize() const override;
  void Resize(Size s) override;

 private:
  std::shared_ptr<CanvasObject> bottom_, center_;
};

}  // namespace tk
