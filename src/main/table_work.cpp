/*
 * A jthread started here compares the pair frame by frame through its own readers, handing each
 * row, or the first error, to the callback.
 */
#include "main/table_work.h"

#include <algorithm>
#include <optional>

#include "main/frame_reader.h"

namespace glimm {

TableWork::TableWork(TablePair pair, Deliver deliver)
    : thread_([pair = std::move(pair), deliver = std::move(deliver)](const std::stop_token& stop) {
        FrameReader shown(pair.path, pair.frames);
        std::optional<FrameReader> ref;
        // With a fixed picture, no reference reader is opened.
        if (!pair.fixed) ref.emplace(pair.refPath, pair.refFrames);
        for (int64_t i = 0; i < pair.frames && !stop.stop_requested(); ++i) {
          std::string error;
          const Image* a = shown.at(i, error);
          // A 5-frame reference gives its frame 4 for frame 7.
          const Image* b = !a           ? nullptr
                           : pair.fixed ? &pair.fixed->image
                                        : ref->at(std::min(i, pair.refFrames - 1), error);
          // A failed read of either file is delivered once and ends the work.
          if (!b) {
            deliver(i, nullptr, error);
            return;
          }
          const FrameRow row = frameRow(compareImages(*a, *b, pair.bt709));
          deliver(i, &row, "");
        }
      }) {}

// std::jthread's own end asks the work to stop, then waits for it.
TableWork::~TableWork() = default;

}  // namespace glimm
