#pragma once
// The image view: one decoded image with its zoom, pan and display flags, as a
// custom toolkit widget. It produces frames (render.h, with the optional
// modes' additions from overlay.h), composes the status line (status.h) and
// the inspector line (inspector.h) and follows the pointer and the wheel
// (pointer.cpp).
//
// Threading: every operation, every hover and scroll handler and every frame
// runs on the one GUI thread, so the record carries no lock. Each operation
// is nevertheless one whole read-modify-write of the record (an anchored zoom
// step changes zoomIdx, panX and panY together), so a lock could wrap each
// operation without reshaping anything.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/image.h"
#include "toolkit/canvas.h"
#include "viewer/channel.h"
#include "viewer/difference.h"
#include "viewer/metrics.h"

namespace glimm {

struct InspectorLine;

// The zoom ladder; index 2 is 1x.
inline constexpr std::array<double, 14> zoomLevels = {0.25, 0.5, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048};
inline constexpr int64_t defaultZoomIdx = 2;
// One pan command moves the picture this many frame pixels, whatever the zoom.
inline constexpr int64_t panStep = 50;
// The exposure of a float image's raster, in stops, stays within this range.
inline constexpr int64_t maxExposure = 20;

class Glimmer : public tk::Widget, public tk::Hoverable, public tk::Scrollable, public tk::Draggable {
 public:
  // A plain record. nrgba is the decoded image itself, taken over by NewViewer
  // and never changed afterwards, but for a float image's raster, which is
  // made again at each exposure; a record not made by NewViewer has none and
  // draws a transparent frame.
  Image nrgba;
  bool hasImage = false;
  int64_t imgW = 0;
  int64_t imgH = 0;
  int64_t zoomIdx = defaultZoomIdx;  // always a valid index of zoomLevels
  bool smooth = false;               // bilinear frames instead of nearest neighbour
  bool bt709 = false;                // readout by BT.709 instead of BT.601
  bool flipY = true;                 // readout counts rows from the bottom
  // Optional modes, all off in a new viewer: the inspector line, values
  // written on pixels large enough to hold them, transparent pixels over a
  // checkerboard; and the exposure, in stops, that a float image's raster is
  // made at (kept but not applied for other images).
  bool inspector = false;
  bool showValues = false;
  bool checks = false;
  int64_t exposure = 0;
  // The channel shown alone as grey (channel.h), colour by default; while
  // one is shown, channelImage is its grey picture, otherwise empty.
  Channel channel = Channel::Colour;
  Image channelImage;
  // The file's EXIF orientation applied: nrgba, imgW and imgH are then the
  // image as turned for showing (orient.cpp). Off in a new viewer.
  bool oriented = false;
  // Frames colour-managed from the file's colour description to sRGB or to
  // displayProfile (ICC bytes, when the display has one): managed is nrgba
  // converted, made while the mode is on (colour.cpp); the readout keeps
  // the stored values. colourError says why there is no conversion.
  bool colourManaged = false;
  Image managed;
  std::string colourError;
  std::vector<uint8_t> displayProfile;
  std::string formatName;  // the decoder's name, for the inspector line
  // Runs work that takes a while on large images (turning, colour
  // conversion, the metrics, the search for a difference), which reads the
  // images and writes only its own results; set by the shell to keep the
  // window alive meanwhile. Unset: run directly.
  std::function<void(const std::function<void()>&)> runLong;
  // Which image of the file this is, for files that hold several (frames,
  // pages, entries): its number from 0, how many there are (0: not known)
  // and how long it shows when played (0: no timing).
  int64_t frameIndex = 0;
  int64_t frameCount = 0;
  int64_t frameDelayMs = 0;
  // The kept reference image's viewer, owned by whoever keeps it (null: none;
  // may be this viewer itself), and whether the view shows it in place of
  // this image: its raster drawn with this viewer's zoom, pan and modes.
  Glimmer* reference = nullptr;
  bool flipped = false;
  // The difference from the reference in place of the image (difference.h),
  // off in a new viewer, with its gain in stops; and the metrics of the
  // pair, worked out when the difference is first shown and kept until
  // either image changes (none: not worked out yet).
  DiffMode difference = DiffMode::Off;
  int64_t diffGain = 0;
  std::optional<Metrics> metrics;
  // Pixel under the pointer (row counted from the top), written by hover events.
  int64_t mouseImgX = 0;
  int64_t mouseImgY = 0;
  bool mouseInImg = false;
  std::function<void(const std::string&)> statusCallback;
  // Receives the inspector line with every status line while the inspector
  // is on, and null once when it is turned off.
  std::function<void(const InspectorLine*)> inspectorCallback;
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

  // Shows another image of the same file in place of this one: zoom, pan,
  // modes and exposure stay as they are; refresh and status line follow.
  void ReplaceImage(Image img, int64_t index, int64_t count, int64_t delayMs);
  // A viewer that takes over this one's image as shown (raster, modes that
  // made it, exposure, format and frame), enough to be kept as a reference;
  // this one keeps its view and modes and awaits ReplaceImage.
  std::shared_ptr<Glimmer> GiveUpImage();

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

  // The optional modes (modes.cpp). Toggling the inspector sends the
  // inspector line (or null); values and checks refresh.
  void ToggleInspector();
  void ToggleValues();
  void ToggleChecks();
  bool Inspector() const { return inspector; }
  bool Values() const { return showValues; }
  bool Checks() const { return checks; }
  void SetInspector(bool v) { inspector = v; }
  void SetValues(bool v) { showValues = v; }
  void SetChecks(bool v) { checks = v; }
  // One stop down or up, within +-maxExposure; only a float image with its
  // samples acts: its raster is made again, then refresh and status line.
  void ExposureDown();
  void ExposureUp();
  int64_t Exposure() const { return exposure; }
  // Records v (clamped to the range); a float image's raster is made again
  // at it when it differs from the current one. No refresh, no status line.
  void SetExposure(int64_t v);

  // The next of the image's channels (channelsOf), after the last colour
  // again; an image with none stays in colour. Refresh and inspector line.
  void CycleChannel();
  Channel ShownChannel() const { return channel; }
  // Shows channel c when the image has it and its grey picture fits the
  // memory budget, colour otherwise. No refresh, no inspector line.
  void SetChannel(Channel c);

  // The EXIF orientation shown applied or as stored (orient.cpp). Turning
  // it on or off turns the image (raster, samples and planes) in place, and
  // the pointer names the pixel now under it; an image with no orientation
  // to apply only records the flag. When the turned copy does not fit the
  // memory budget, nothing changes.
  void ToggleOrientation();
  bool Oriented() const { return oriented; }
  void SetOriented(bool v);

  // Colour management on or off (colour.cpp): the converted raster is made
  // or dropped, then refresh and status line.
  void ToggleColour();
  bool ColourManaged() const { return colourManaged; }
  void SetColourManaged(bool v);
  // The raster frames are drawn from: the converted one while colour
  // management is on and has one, otherwise the stored one.
  const Image& shownRaster() const { return colourManaged && managed.pixels.data() ? managed : nrgba; }

  // The kept reference (reference.cpp). Setting one, or none, ends a flip and
  // refreshes; ToggleFlip without a reference does nothing. While flipped the
  // status line stays this image's and the inspector line reads the
  // reference's pixel, marked as such.
  void SetReference(Glimmer* ref);
  void ToggleFlip();
  // Off, absolute difference, signed difference, off again; nothing without
  // a reference. Showing the difference ends a flip, and flipping ends the
  // difference. While it is shown the exposure keys step its gain.
  void CycleDifference();
  DiffMode Difference() const { return difference; }
  int64_t DiffGain() const { return diffGain; }
  // Sets the mode (off without a reference) and works out the metrics when
  // they are due (through runLong); no refresh, no status line. SetDiffGain clamps to
  // 0 .. maxDiffGain.
  void SetDifference(DiffMode m);
  void SetDiffGain(int64_t stops);
  // Centres the view, at its zoom, on the next pixel after the pointer's in
  // scan order (from the first when the pointer names none, wrapping at the
  // end) where the image and the reference differ, and names it as the
  // pointer's pixel until the pointer moves. False when none differs (or
  // there is no reference); nothing changes then.
  bool NextDifference();
  // The viewer whose image is on screen: the reference while flipped.
  const Glimmer& Shown() const { return flipped && reference ? *reference : *this; }

  // Stores fn and sends the current inspector line to it at once when the
  // inspector is on.
  void SetInspectorCallback(std::function<void(const InspectorLine*)> fn);

  // Stores fn and sends the current status line to it at once.
  void SetStatusCallback(std::function<void(const std::string&)> fn);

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

 private:
  enum class ZoomAnchor { Centre, Pointer };  // the view centre, or the last hover position
  void stepZoom(int64_t dir, ZoomAnchor anchor);
  void stepPan(double& axis, int64_t dir);
  void stepExposure(int64_t dir);
  void pairChanged();  // either image of the pair changed: the metrics are worked out again
  void runWork(const std::function<void()>& work) const;
  bool exposable() const;
  bool applyOrientation(bool on);
  void remakeManaged();
  void updateMousePos(const tk::PointEvent& ev);
  void emitStatus() const;  // the status line, then the inspector line
  void emitInspector() const;
};

// A viewer for a decoded image, whose pixel buffer it takes over.
std::shared_ptr<Glimmer> NewViewer(Image img);

}  // namespace glimm
