#pragma once
// The image view, as a custom toolkit widget. Its state, by how long each
// part lives:
// - the picture (picture.h): the decoded image, immutable, replaced whole by
//   a frame step; and the kept reference, another picture, shared with the
//   shell that keeps it;
// - the options (options.h): one value, carried from one image to the next;
// - the looks (look.h): what is drawn of the picture and of the reference,
//   derived from them and the options in one place whenever either changes;
// - the geometry: zoom, pan, the last frame's size and centring, the pointer,
//   and the marked region (region.h): a rectangle of the image's pixels, not
//   an option, since it means something only for images it fits: it stays
//   across frames and files while it lies inside them and goes otherwise;
// - the panel's figures (panel.h): derived from the looks, the region and
//   the options, kept while those stay.
// - the note: a word about the file shown, from the shell (what the watch
//   did), which ends the inspector line.
// It produces frames (render.h, with the modes' additions from overlay.h and
// difference.h), composes the status line (status.h) and the inspector line
// (inspector.h) and follows the pointer and the wheel (pointer.cpp).
//
// Threading: every operation, every hover and scroll handler and every frame
// runs on the one GUI thread, so the record carries no lock. Long work (a
// derivation that turns or converts a large image, the pair's metrics, the
// search for a difference) runs through runLong, reading only immutable
// pictures and looks, and its result is installed afterwards.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/image.h"
#include "toolkit/canvas.h"
#include "viewer/frame_table.h"
#include "viewer/look.h"
#include "viewer/metrics.h"
#include "viewer/options.h"
#include "viewer/picture.h"

namespace glimm {

struct InspectorLine;

// The zoom ladder; index 2 is 1x.
inline constexpr std::array<double, 14> zoomLevels = {0.25, 0.5, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048};
inline constexpr int64_t defaultZoomIdx = 2;
// One pan command moves the picture this many frame pixels, whatever the zoom.
inline constexpr int64_t panStep = 50;

class Glimmer : public tk::Widget,
                public tk::Hoverable,
                public tk::Scrollable,
                public tk::Draggable,
                public tk::Pressable,
                public tk::RightDraggable {
 public:
  // The size of the image as shown (turned when the orientation applies).
  int64_t imgW = 0;
  int64_t imgH = 0;
  int64_t zoomIdx = defaultZoomIdx;  // always a valid index of zoomLevels
  bool smooth = false;               // bilinear frames instead of nearest neighbour
  bool bt709 = false;                // readout by BT.709 instead of BT.601
  bool flipY = true;                 // readout counts rows from the bottom
  // Pixel under the pointer (row counted from the top), written by hover events.
  int64_t mouseImgX = 0;
  int64_t mouseImgY = 0;
  bool mouseInImg = false;
  std::function<void(const std::string&)> statusCallback;
  // Pan offsets in frame pixels; larger values move the picture right / down.
  double panX = 0;
  double panY = 0;
  // Centring offsets and size of the last frame; written only by generateImage.
  double natX = 0;
  double natY = 0;
  int64_t widgetW = 0;
  int64_t widgetH = 0;
  // Pointer position at the last hover event, truncated to whole units.
  int64_t lastMouseX = 0;
  int64_t lastMouseY = 0;
  // Receives the inspector line with every status line while the inspector
  // is on, and null once when it is turned off.
  std::function<void(const InspectorLine*)> inspectorCallback;
  // Runs long work, which reads the pictures and looks and writes only its
  // own results; set by the shell to keep the window alive meanwhile.
  // Unset: run directly.
  std::function<void(const std::function<void()>&)> runLong;
  // Receives the frame number (from 0) clicked in the per-frame strip.
  std::function<void(int64_t)> frameChosen;
  // The display's ICC profile, which colour management converts to (empty: sRGB).
  std::vector<uint8_t> displayProfile;

  Glimmer() = default;  // nothing to show: frames are transparent
  explicit Glimmer(PicturePtr pic);

  // The picture and what is drawn of it.
  const PicturePtr& picture() const { return picture_; }
  const Look& look() const { return look_; }
  // The 8-bit raster the status line reads: the picture's, as turned and
  // exposed. Empty before a picture.
  const Image& nrgba() const;
  // Shows another picture (another frame of the file, or the file read
  // again): zoom, pan and options stay; refresh and status line follow.
  void SetPicture(PicturePtr pic);
  // The same for both streams of a pair stepped together: the picture and
  // the reference replaced at once, the flip and the difference kept.
  void SetPictures(PicturePtr pic, PicturePtr ref);

  // The options: setting them derives again what they change (through
  // runLong), then refreshes and sends the status and inspector lines.
  // The exposure and the gain are clamped to their ranges; showing the
  // difference ends a flip.
  const ViewOptions& Options() const { return options_; }
  void SetOptions(ViewOptions o);

  // First zoom for an area of clientW x clientH: 1x, 1/2x or 1/4x; pan reset.
  void FitZoom(int64_t clientW, int64_t clientH);

  // One step along zoomLevels, about the view centre (keys) or the last
  // pointer position (wheel). At either end of the ladder: nothing at all.
  void ZoomIn();
  void ZoomOut();
  void MouseWheelZoomIn();
  void MouseWheelZoomOut();
  void ResetZoom();

  // Move the picture by panStep: PanLeft shows more of its left part.
  void PanLeft();
  void PanRight();
  void PanUp();
  void PanDown();

  void ToggleSmooth();
  void ToggleStandard();
  void ToggleFlipY();
  bool Smooth() const { return smooth; }
  bool BT709() const { return bt709; }
  bool FlipY() const { return flipY; }
  void SetSmooth(bool v) { smooth = v; }
  void SetBT709(bool v) { bt709 = v; }
  void SetFlipY(bool v) { flipY = v; }

  // The kept reference (reference.cpp), none to forget it, which also turns
  // the difference off. Setting one ends a flip and refreshes.
  void SetReference(PicturePtr ref);
  const PicturePtr& Reference() const { return reference_; }
  // The reference's look under the view's options while flipped to it, and
  // its converted and turned samples otherwise; empty without a reference.
  const Look& referenceLook() const { return refLook_; }
  // Shows the reference in place of the image with this view's zoom, pan and
  // options, or the image again; ends the difference. Nothing without a
  // reference. The status line stays this image's.
  void ToggleFlip();
  bool Flipped() const { return flipped_; }
  // The look on screen: the reference's while flipped.
  const Look& shownLook() const { return flipped_ ? refLook_ : look_; }
  // The difference shown: the option's, while a reference is kept.
  DiffMode Difference() const { return reference_ ? options_.difference : DiffMode::Off; }
  // The pair's metrics while the difference is shown (none otherwise).
  const std::optional<Metrics>& PairMetrics() const { return metrics_; }
  // Centres the view, at its zoom, on the next pixel after the pointer's in
  // scan order (from the first when the pointer names none, wrapping at the
  // end) where the image and the reference differ, and names it as the
  // pointer's pixel until the pointer moves; from the first pixel when
  // fromStart. False when none differs (or there is no reference); nothing
  // changes then.
  bool NextDifference(bool fromStart = false);

  // The per-frame table of the pair (frame_table.h), owned by the shell,
  // which fills it and sets it again after each change; none: no table.
  // Drawn as a strip while the option asks for it and a reference is kept.
  void SetFrameTable(std::shared_ptr<const FrameTable> table);
  const std::shared_ptr<const FrameTable>& Table() const { return table_; }
  bool StripShown() const { return options_.frameTable && reference_ && table_; }

  // A word about the file shown, at the right end of the inspector line
  // ("reloaded 14:02:33 (#3)"); empty: none. Setting it sends the line.
  void SetNote(std::string note);
  const std::string& Note() const { return note_; }

  // What playback says while it runs ("playing 24.9 fps of 25"), in place
  // of the frame's delay on the inspector line; empty when stopped. Setting
  // it sends the line.
  void SetPlaying(std::string text);
  const std::string& Playing() const { return playing_; }

  // Stores fn and sends the current inspector line to it at once when the
  // inspector is on.
  void SetInspectorCallback(std::function<void(const InspectorLine*)> fn);

  // Stores fn and sends the current status line to it at once.
  void SetStatusCallback(std::function<void(const std::string&)> fn);

  // The marked region, in the shown image's pixels; none: the whole image.
  // Setting one that is empty or not inside the image clears it; the panel's
  // figures and the frame follow.
  const std::optional<Rect>& Region() const { return region_; }
  void SetRegion(std::optional<Rect> r);
  // The panel's figures while the panel is on (none while off).
  const std::optional<PanelFigures>& Panel() const { return panel_; }

  // A new w x h frame of the current view; records the frame size and the
  // centring offsets (render.cpp).
  Image generateImage(int64_t w, int64_t h);

  std::unique_ptr<tk::WidgetRenderer> CreateRenderer() override;
  void MouseIn(const tk::PointEvent& ev) override;
  void MouseMoved(const tk::PointEvent& ev) override;
  void MouseOut() override;
  void Scrolled(const tk::ScrollEvent& ev) override;
  // A drag moves the picture with the pointer, 1:1; the hover event that
  // follows sends the status line.
  void Dragged(const tk::DragEvent& ev) override;
  // A press in the strip chooses its frame (frameChosen); the drag it
  // starts moves nothing.
  void Pressed(const tk::PointEvent& ev) override;
  // The right button marks the region from the pixel it went down on to the
  // one under the pointer (both clamped to the image) as the pointer moves;
  // a press and release with no move between clears it.
  void RightPressed(const tk::PointEvent& ev) override;
  void RightDragged(const tk::DragEvent& ev) override;
  void RightReleased(const tk::PointEvent& ev) override;

 private:
  enum class ZoomAnchor { Centre, Pointer };  // the view centre, or the last hover position
  void stepZoom(int64_t dir, ZoomAnchor anchor);
  void stepPan(double& axis, int64_t dir);
  // Derives the looks and, while the difference is shown, the pair's
  // metrics again for the pictures and options now in force; keeps the
  // pointer on the image pixel under it when the shape changed.
  void derive();
  void runWork(const std::function<void()>& work) const;
  void updateMousePos(const tk::PointEvent& ev);
  // The image pixel drawn at a frame position, clamped to the image.
  std::pair<int64_t, int64_t> pixelAt(tk::Position p) const;
  // Works out the panel's figures again when what they show has changed.
  void updatePanel();
  void emitStatus() const;  // the status line, then the inspector line
  void emitInspector() const;

  PicturePtr picture_;
  ViewOptions options_;
  Look look_;
  PicturePtr reference_;
  Look refLook_;
  bool flipped_ = false;
  std::optional<Metrics> metrics_;
  // What the metrics were worked out for: the two images and the standard.
  std::pair<const Image*, const Image*> metricsOf_{nullptr, nullptr};
  bool metricsBT709_ = false;
  std::string note_;
  std::shared_ptr<const FrameTable> table_;
  bool pressInStrip_ = false;
  std::optional<Rect> region_;
  bool marking_ = false;  // the right button is down
  bool markMoved_ = false;
  std::pair<int64_t, int64_t> markFrom_;
  std::optional<PanelFigures> panel_;
  // What the figures were worked out for.
  struct PanelKey {
    const Image* image = nullptr;
    const Image* reference = nullptr;
    std::optional<Rect> region;
    bool planes = false;
    bool bt709 = false;
    bool operator==(const PanelKey&) const = default;
  } panelOf_;
  std::string playing_;
};

// A viewer for a decoded image, whose pixel buffer it takes over.
std::shared_ptr<Glimmer> NewViewer(Image img, PictureInfo info = {});

}  // namespace glimm
