// Layout of the stock objects, rich text parsing and raster regeneration.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/app.h"
#include "toolkit/theme.h"
#include "toolkit/widgets.h"

namespace tk {
namespace {

class Fixed : public CanvasObject {
 public:
  explicit Fixed(Size min) : min_(min) {}
  Size MinSize() const override { return min_; }

 private:
  Size min_;
};

TEST(Layout, StatusBarUnderTheViewLeaves1080x684) {
  auto icon = std::make_shared<Fixed>(Size{18, 18});
  auto status = std::make_shared<Label>("Zoom: 1x | Smooth: OFF");
  status->SetMonospace(true);
  auto bar = std::make_shared<HBox>(std::vector<std::shared_ptr<CanvasObject>>{icon, status});
  auto view = std::make_shared<Fixed>(Size{400, 300});
  Border b(bar, view);
  b.Resize({1080, 720});

  EXPECT_EQ(bar->MinSize().h, 36);
  EXPECT_EQ(view->position(), (Position{0, 0}));
  EXPECT_EQ(view->size(), (Size{1080, 684}));
  EXPECT_EQ(bar->position(), (Position{0, 684}));
  EXPECT_EQ(bar->size(), (Size{1080, 36}));
  // In the bar: the icon at its min width, then the label after the theme's padding.
  EXPECT_EQ(icon->position(), (Position{0, 0}));
  EXPECT_EQ(icon->size(), (Size{18, 36}));
  EXPECT_EQ(status->position(), (Position{18 + theme::padding(), 0}));
  EXPECT_EQ(status->size(), (Size{status->MinSize().w, 36}));
  EXPECT_EQ(bar->MinSize().w, 18 + theme::padding() + status->MinSize().w);
  // The border asks for room for both.
  EXPECT_EQ(b.MinSize(), (Size{std::max(400.f, bar->MinSize().w), 336}));

  // Resizing follows; a longer text widens the label.
  b.Resize({1500, 900});
  EXPECT_EQ(view->size(), (Size{1500, 864}));
  EXPECT_EQ(bar->position(), (Position{0, 864}));
  const float before = status->MinSize().w;
  status->SetText("Zoom: 1x | Smooth: OFF | BT.601 | Y^=0");
  EXPECT_GT(status->MinSize().w, before);
}

TEST(Layout, BorderWithoutCentreOrHiddenBottom) {
  auto bottom = std::make_shared<Fixed>(Size{10, 40});
  Border onlyBottom(bottom, nullptr);
  onlyBottom.Resize({200, 100});
  EXPECT_EQ(bottom->position(), (Position{0, 60}));
  EXPECT_EQ(bottom->size(), (Size{200, 40}));

  auto centre = std::make_shared<Fixed>(Size{});
  bottom->Hide();
  Border hidden(bottom, centre);
  hidden.Resize({200, 100});
  EXPECT_EQ(centre->size(), (Size{200, 100}));
}

TEST(Layout, StretchedObjectTakesTheSpareWidthSoTheRestSitAtTheRightEnd) {
  auto a = std::make_shared<Fixed>(Size{100, 10}), b = std::make_shared<Fixed>(Size{50, 10}),
       c = std::make_shared<Fixed>(Size{30, 10});
  HBox box({a, b, c});
  box.SetStretch(b);
  const float p = theme::padding();
  box.Resize({500, 36});
  EXPECT_EQ(a->size(), (Size{100, 36}));
  EXPECT_EQ(b->position(), (Position{100 + p, 0}));
  EXPECT_EQ(b->size(), (Size{500 - 130 - 2 * p, 36}));
  EXPECT_EQ(c->position(), (Position{470, 0}));
  // Narrower than the objects: every one at its minimum width, as without a stretch.
  box.Resize({100, 36});
  EXPECT_EQ(b->size(), (Size{50, 36}));
  EXPECT_EQ(c->position(), (Position{150 + 2 * p, 0}));
  // A hidden stretch leaves the others at their places.
  b->Hide();
  box.Resize({500, 36});
  EXPECT_EQ(c->position(), (Position{100 + p, 0}));
}

// Wrapping lines, measured as one unit a character: a line breaks where a
// part ends, else between words, and a word is never cut.
TEST(Layout, WrappingLabelsBreakWherePartsEndAndNeverCutAWord) {
  theme::setMeasure([](const std::string& t, theme::Face, float) { return Size{static_cast<float>(t.size()), 1}; });
  const float p = theme::padding();
  Label l("png 640x480 RGBA 8-bit integer, frame 1 of 10, 40 ms | reference kept");
  l.SetWrap(true);
  struct Case {
    float width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {200, {"png 640x480 RGBA 8-bit integer, frame 1 of 10, 40 ms | reference kept"}},
      {60, {"png 640x480 RGBA 8-bit integer, frame 1 of 10, 40 ms |", "reference kept"}},
      {46, {"png 640x480 RGBA 8-bit integer, frame 1 of 10,", "40 ms | reference kept"}},
      {45, {"png 640x480 RGBA 8-bit integer,", "frame 1 of 10, 40 ms | reference kept"}},
      {20, {"png 640x480 RGBA", "8-bit integer,", "frame 1 of 10,", "40 ms |", "reference kept"}},
      {8, {"png", "640x480", "RGBA", "8-bit", "integer,", "frame 1", "of 10,", "40 ms |", "reference", "kept"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.width);
    EXPECT_EQ(l.Lines(k.width + 2 * p), k.lines);
    EXPECT_EQ(l.HeightFor(k.width + 2 * p), static_cast<float>(k.lines.size()) + 2 * p);
  }
  EXPECT_EQ(l.MinSize().w, 9 + 2 * p);  // "reference", its widest word
  l.SetWrap(false);
  EXPECT_EQ(l.Lines(10).size(), 1u);
  theme::setMeasure(nullptr);
}

// A key list that fits above the status bar keeps one column; a taller one
// goes into two columns within the window, every entry's key and every word
// of its text drawn once, in order, inside the panel.
TEST(Layout, KeyListGoesIntoTwoColumnsWhenTooTall) {
  theme::setMeasure([](const std::string& t, theme::Face, float) {
    return Size{7.0f * static_cast<float>(t.size()), 14};
  });
  const Size room{1080, 720};
  for (size_t entries : {5, 48}) {
    SCOPED_TRACE(entries);
    std::vector<KeyList::Section> sections{{"Keys", {}},
                                           {"Pointer", {{"Drag", "Pan the image, 1:1 with the pointer"}}}};
    for (size_t i = 0; i < entries; ++i) {
      const std::string n = std::to_string(i);
      // Every fourth text too long for half the window.
      sections[0].entries.push_back(
          {std::string("K").append(n),
           std::string("Cycle mode ")
               .append(n)
               .append(": off, one way, then another")
               .append(i % 4 ? "" : ", with words enough to wrap in half of the window's width")});
    }
    const KeyList list(sections);
    const Size one = list.MinSize(), got = list.SizeWithin(room);
    const bool fits = one.h <= room.h - 2 * theme::statusBarHeight();
    ASSERT_EQ(fits, entries == 5);
    if (fits) {
      EXPECT_EQ(got, one);
    }
    EXPECT_LE(got.h, room.h - 2 * theme::statusBarHeight());
    EXPECT_LE(got.w, room.w);
    const std::vector<KeyList::Line> lines = list.Lines(got);
    std::vector<std::string> keys, words, wantKeys, wantWords;
    std::set<float> columns;
    for (const KeyList::Line& l : lines) {
      EXPECT_GE(l.at.x, KeyList::Margin());
      EXPECT_GE(l.at.y, KeyList::Margin());
      EXPECT_LE(l.at.x + 7.0f * static_cast<float>(l.text.size()), got.w - KeyList::Margin()) << l.text;
      EXPECT_LE(l.at.y + KeyList::LineHeight(), got.h) << l.text;
      if (l.bold) {
        keys.push_back(l.text);
        columns.insert(l.at.x);
      } else {
        for (std::istringstream in(l.text); in;) {
          std::string w;
          if (in >> w) words.push_back(w);
        }
      }
    }
    for (const KeyList::Section& s : sections) {
      wantKeys.push_back(s.title);
      for (const KeyList::Entry& e : s.entries) {
        wantKeys.push_back(e.key);
        for (std::istringstream in(e.text); in;) {
          std::string w;
          if (in >> w) wantWords.push_back(w);
        }
      }
    }
    EXPECT_EQ(keys, wantKeys);
    EXPECT_EQ(words, wantWords);
    EXPECT_EQ(columns.size(), fits ? 1u : 2u);
  }
  theme::setMeasure(nullptr);
}

// A wrapping row stacks its objects once they no longer fit side by side,
// and the border gives its bottom the height that needs.
TEST(Layout, AWrappingRowStacksWhenItDoesNotFit) {
  theme::setMeasure([](const std::string& t, theme::Face, float) { return Size{static_cast<float>(t.size()), 10}; });
  const float p = theme::padding();
  auto values = std::make_shared<Label>("8-bit RGBA 01 02 03 FF (1 2 3 255)");       // 34 characters
  auto image = std::make_shared<Label>("png 2x1 RGBA 8-bit integer, frame 3 of 5");  // 40
  auto row = std::make_shared<HBox>(std::vector<std::shared_ptr<CanvasObject>>{values, image});
  row->SetStretch(values);
  for (const auto& l : {values, image}) l->SetWrap(true);
  row->SetWrap(true);
  auto centre = std::make_shared<Fixed>(Size{10, 10});
  Border border(row, centre);
  // Side by side, as a row that does not wrap lays them out.
  const float wide = 34 + 40 + 5 * p + 100;
  border.Resize({wide, 500});
  EXPECT_EQ(row->size(), (Size{wide, theme::statusBarHeight()}));
  EXPECT_EQ(image->position(), (Position{wide - 40 - 2 * p, 0}));
  EXPECT_EQ(image->size().w, 40 + 2 * p);
  // Stacked: each across the whole width, the image part wrapped in two.
  border.Resize({35 + 2 * p, 500});
  EXPECT_EQ(values->position(), (Position{0, 0}));
  EXPECT_EQ(values->size(), (Size{35 + 2 * p, 10 + 2 * p}));
  EXPECT_EQ(image->position(), (Position{0, 10 + 2 * p}));
  EXPECT_EQ(image->Lines(image->size().w), (std::vector<std::string>{"png 2x1 RGBA 8-bit integer,", "frame 3 of 5"}));
  const float h = 10 + 2 * p + 20 + 2 * p;
  EXPECT_EQ(row->size().h, std::max(h, theme::statusBarHeight()));
  EXPECT_EQ(centre->size().h, 500 - row->size().h);
  theme::setMeasure(nullptr);
}

std::shared_ptr<const glimm::Image> picture(int64_t w, int64_t h) {
  auto img = std::make_shared<glimm::Image>();
  EXPECT_FALSE(glimm::allocateImage(*img, w, h));
  return img;
}

TEST(ImageObject, FitsKeepingTheAspect) {
  ImageObject img(picture(512, 512));
  img.SetMinSize({18, 18});
  EXPECT_EQ(img.MinSize(), (Size{18, 18}));

  img.Resize({18, 36});  // a square picture in a tall area: centred vertically
  EXPECT_EQ(img.ImageSize(), (Size{18, 18}));
  EXPECT_EQ(img.ImageOffset(), (Position{0, 9}));
  img.Resize({100, 50});
  EXPECT_EQ(img.ImageSize(), (Size{50, 50}));
  EXPECT_EQ(img.ImageOffset(), (Position{25, 0}));

  // No picture draws nothing rather than failing.
  ImageObject none(nullptr);
  none.Resize({18, 18});
  EXPECT_EQ(none.ImageSize(), (Size{}));
}

TEST(RichText, ParsesTheWelcomeText) {
  auto t = RichText::FromMarkdown(
      "# Glimm\n\nPress **O** to open an image, or drag an image file onto this window.\n\n"
      "Supported formats: .jpg .jpeg .png .bmp .gif");
  const auto& b = t->Blocks();
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].headingLevel, 1);
  ASSERT_EQ(b[0].spans.size(), 1u);
  EXPECT_EQ(b[0].spans[0].text, "Glimm");

  EXPECT_EQ(b[1].headingLevel, 0);
  ASSERT_EQ(b[1].spans.size(), 3u);
  EXPECT_EQ(b[1].spans[0].text, "Press ");
  EXPECT_FALSE(b[1].spans[0].bold);
  EXPECT_EQ(b[1].spans[1].text, "O");
  EXPECT_TRUE(b[1].spans[1].bold);
  EXPECT_EQ(b[1].spans[2].text, " to open an image, or drag an image file onto this window.");
  EXPECT_FALSE(b[1].spans[2].bold);

  EXPECT_EQ(b[2].headingLevel, 0);
  ASSERT_EQ(b[2].spans.size(), 1u);
  EXPECT_EQ(b[2].spans[0].text, "Supported formats: .jpg .jpeg .png .bmp .gif");

  // One line per block: as wide as the widest, as tall as all of them.
  const Size m = t->MinSize();
  EXPECT_GE(m.w, RichText::BlockSize(b[1]).w);
  EXPECT_GT(m.h, RichText::BlockSize(b[0]).h + RichText::BlockSize(b[1]).h + RichText::BlockSize(b[2]).h);
  EXPECT_GT(RichText::BlockTextSize(b[0]), RichText::BlockTextSize(b[1]));
}

TEST(RichText, SoftBreaksJoinAndListsKeepTheirText) {
  const std::string md = "## Two\n\none\nline\n\n- a\n- **b**\n";
  auto t = RichText::FromMarkdown(md);
  const auto& b = t->Blocks();
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(b[0].headingLevel, 2);
  EXPECT_EQ(b[0].spans[0].text, "Two");
  EXPECT_EQ(b[1].headingLevel, 0);
  EXPECT_EQ(b[1].spans[0].text, "one line");
  EXPECT_EQ(b[2].spans[0].text, "a");
  ASSERT_EQ(b[3].spans.size(), 1u);
  EXPECT_TRUE(b[3].spans[0].bold);
  EXPECT_EQ(t->Markdown(), md);
}

TEST(Raster, RegeneratesOncePerUpdateAfterAnyNumberOfRefreshes) {
  int calls = 0;
  Raster r([&](int64_t w, int64_t h) {
    ++calls;
    glimm::Image b;
    EXPECT_FALSE(glimm::allocateImage(b, w, h));
    return b;
  });
  EXPECT_TRUE(r.update(4, 3));  // first draw
  EXPECT_FALSE(r.update(4, 3));
  EXPECT_EQ(calls, 1);
  for (int i = 0; i < 10; ++i) r.Refresh();
  EXPECT_TRUE(r.dirty());
  EXPECT_TRUE(r.update(4, 3));
  EXPECT_FALSE(r.update(4, 3));
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(r.update(5, 3));  // a new size
  EXPECT_EQ(r.frame().width, 5);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(r.generation(), 3u);
}

TEST(App, WindowsCarryTheAppIconAndId) {
  App app("org.example.test");
  auto icon = picture(16, 16);
  app.SetIcon(icon);
  auto w = app.NewWindow("Glimm x");
  EXPECT_EQ(app.Id(), "org.example.test");
  EXPECT_EQ(w->Title(), "Glimm x");
  EXPECT_EQ(w->Icon(), icon);
  EXPECT_EQ(w->AppId(), "org.example.test");
  EXPECT_EQ(w->ContentSize(), (Size{1080, 720}));
  EXPECT_EQ(w->Content(), nullptr);
  w->Resize({800, 600});
  EXPECT_EQ(w->ContentSize(), (Size{800, 600}));
}

}  // namespace
}  // namespace tk
