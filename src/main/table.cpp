// The per-frame table of the pair shown ("G"), worked out beside the window
// and drawn as the view's strip as its rows come in; and the copy of what
// the view measures ("E").
#include <algorithm>
#include <optional>

#include "main/shell.h"
#include "viewer/copy_text.h"

namespace glimm {

void Shell::toggleFrameTable() {
  if (!viewer) return;
  ViewOptions o = viewer->Options();
  o.frameTable = !o.frameTable;
  if (o.frameTable && !viewer->Reference()) return;
  viewer->SetOptions(o);
  followTable();
}

void Shell::followTable() {
  // The old work ends before the new one starts; rows it posted and that
  // have not arrived yet carry the old generation and are dropped.
  tableWork.reset();
  ++tableGeneration;
  table.reset();
  if (!viewer || !viewer->Options().frameTable || !reference) {
    if (viewer && viewer->Table()) viewer->SetFrameTable(nullptr);
    return;
  }
  TablePair pair;
  pair.path = shownPath;
  pair.frames = std::max<int64_t>(viewer->picture()->info.frameCount, 1);
  pair.bt709 = tableBT709 = viewer->BT709();
  if (referenceStepped()) {
    pair.refPath = referencePath;
    pair.refFrames = reference->info.frameCount;
  } else {
    pair.fixed = reference;  // one frame of the pair's other file, or of this one, held fixed
  }
  table = std::make_shared<FrameTable>();
  table->frames = pair.frames;
  viewer->SetFrameTable(table);
  tableWork = std::make_unique<TableWork>(
      std::move(pair), [this, gen = tableGeneration](int64_t frame, const FrameRow* row, const std::string& error) {
        window.Post([this, gen, frame, got = row ? std::optional<FrameRow>(*row) : std::nullopt, error] {
          if (gen != tableGeneration || !table || !viewer) return;
          if (got && frame == static_cast<int64_t>(table->rows.size())) table->rows.push_back(*got);
          if (!got) table->error = error;
          viewer->SetFrameTable(table);
        });
      });
}

void Shell::copyMeasures() {
  if (!viewer) return;
  if (std::string text = copiedText(*viewer); !text.empty()) window.SetClipboard(std::move(text));
}

}  // namespace glimm
