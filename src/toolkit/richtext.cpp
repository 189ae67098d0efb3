// Markdown to blocks of styled spans, parsed with md4c. Only what the
// welcome text needs is kept apart: headings, paragraphs and bold; other
// constructs keep their text as plain paragraphs.
#include <md4c.h>

#include <algorithm>

#include "toolkit/theme.h"
#include "toolkit/widgets.h"

namespace tk {
namespace {

struct Parser {
  std::vector<RichText::Block> blocks;
  bool inBlock = false;
  int bold = 0;

  void startBlock(int level) {
    blocks.push_back({level, {}});
    inBlock = true;
  }

  void text(const std::string& t) {
    if (!inBlock) startBlock(0);  // text outside a paragraph, as in tight list items
    auto& spans = blocks.back().spans;
    const bool b = bold > 0;
    if (!spans.empty() && spans.back().bold == b)
      spans.back().text += t;
    else
      spans.push_back({t, b});
  }
};

int enterBlock(MD_BLOCKTYPE type, void* detail, void* user) {
  auto* p = static_cast<Parser*>(user);
  if (type == MD_BLOCK_H) p->startBlock(static_cast<int>(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level));
  if (type == MD_BLOCK_P) p->startBlock(0);
  return 0;
}

int leaveBlock(MD_BLOCKTYPE type, void*, void* user) {
  auto* p = static_cast<Parser*>(user);
  if (type == MD_BLOCK_H || type == MD_BLOCK_P || type == MD_BLOCK_LI || type == MD_BLOCK_CODE) p->inBlock = false;
  return 0;
}

int enterSpan(MD_SPANTYPE type, void*, void* user) {
  if (type == MD_SPAN_STRONG) ++static_cast<Parser*>(user)->bold;
  return 0;
}

int leaveSpan(MD_SPANTYPE type, void*, void* user) {
  if (type == MD_SPAN_STRONG) --static_cast<Parser*>(user)->bold;
  return 0;
}

int onText(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* user) {
  auto* p = static_cast<Parser*>(user);
  switch (type) {
    case MD_TEXT_SOFTBR:
    case MD_TEXT_BR: p->text(" "); break;  // one line per block
    case MD_TEXT_NULLCHAR: p->text("\xEF\xBF\xBD"); break;
    default: p->text(std::string(text, size));
  }
  return 0;
}

}  // namespace

std::shared_ptr<RichText> RichText::FromMarkdown(const std::string& md) {
  auto t = std::make_shared<RichText>();
  t->markdown_ = md;
  Parser p;
  MD_PARSER parser{};
  parser.abi_version = 0;
  parser.flags = MD_DIALECT_COMMONMARK;
  parser.enter_block = enterBlock;
  parser.leave_block = leaveBlock;
  parser.enter_span = enterSpan;
  parser.leave_span = leaveSpan;
  parser.text = onText;
  md_parse(md.data(), static_cast<MD_SIZE>(md.size()), &parser, &p);
  t->blocks_ = std::move(p.blocks);
  return t;
}

float RichText::BlockTextSize(const Block& b) { return theme::headingSize(b.headingLevel); }

Size RichText::BlockSize(const Block& b) {
  const float px = BlockTextSize(b);
  Size s;
  for (const Span& sp : b.spans) {
    const Size t =
        theme::measureText(sp.text, sp.bold || b.headingLevel > 0 ? theme::Face::Bold : theme::Face::Regular, px);
    s.w += t.w;
    s.h = std::max(s.h, t.h);
  }
  if (b.spans.empty()) s.h = theme::measureText("", theme::Face::Regular, px).h;
  return s;
}

// One block per line at its natural width, the blocks a padding apart.
Size RichText::MinSize() const {
  Size m;
  for (const Block& b : blocks_) {
    const Size s = BlockSize(b);
    m.w = std::max(m.w, s.w);
    m.h += s.h + theme::padding();
  }
  return {m.w + 2 * theme::padding(), m.h + theme::padding()};
}

}  // namespace tk
